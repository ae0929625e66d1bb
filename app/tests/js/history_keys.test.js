// SPDX-License-Identifier: MIT
'use strict';
const test = require('node:test');
const assert = require('node:assert/strict');
const vm = require('node:vm');
const { fragment } = require('./fake_page.js');

// The script in its isolated world: a window with a capture listener list, the handler and
// timers that run when the test says (after the page's own listeners).
function historyWorld() {
  const posted = [];
  const timers = [];
  const listeners = [];
  const world = vm.createContext({
    webkit: { messageHandlers: { vaskHistory: { postMessage: (step) => posted.push(step) } } },
    setTimeout: (fn) => timers.push(fn),
  });
  world.window = world;
  world.addEventListener = (type, fn, capture) => listeners.push({ type, fn, capture });
  vm.runInContext('(' + fragment('history_keys').trim() + ')()', world);
  function press(init, pageListener = () => {}) {
    const event = { type: 'keydown', isTrusted: true, altKey: true, ctrlKey: false,
      shiftKey: false, metaKey: false, repeat: false, defaultPrevented: false,
      preventDefault() { this.defaultPrevented = true; }, ...init };
    for (const l of listeners) if (l.type === 'keydown') l.fn(event);
    pageListener(event);
    timers.splice(0).forEach((fn) => fn());
  }
  return { posted, listeners, press };
}

test('Alt+Left and Alt+Right the page leaves alone post back and forward', () => {
  const world = historyWorld();
  assert.ok(world.listeners.every((l) => l.capture === true));
  world.press({ key: 'ArrowLeft' });
  world.press({ key: 'ArrowRight' });
  assert.deepEqual(world.posted, ['back', 'forward']);
});

test('a prevented, synthetic, repeated or otherwise modified key posts nothing', () => {
  const world = historyWorld();
  // The page prevents it in a listener that runs after the script's.
  world.press({ key: 'ArrowLeft' }, (event) => event.preventDefault());
  for (const init of [{ isTrusted: false }, { repeat: true }, { altKey: false },
    { ctrlKey: true }, { shiftKey: true }, { metaKey: true }, { key: 'ArrowUp' }, { key: 'h' }])
    world.press({ key: 'ArrowLeft', ...init });
  assert.deepEqual(world.posted, []);
});
