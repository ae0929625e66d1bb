'use strict';
const test = require('node:test');
const assert = require('node:assert/strict');
const vm = require('node:vm');
const { KEY, Page, rendered } = require('./fake_page.js');

// The top frame with the "ipc" handler in an isolated world: the page's world has no
// window.webkit, the relay runs in a second realm that shares the window's message events.
function relayedPage() {
  const page = new Page({ handler: 'isolated' });
  const handled = [];
  const isolated = vm.createContext({
    webkit: { messageHandlers: { ipc: { postMessage: (text) => handled.push(text) } } },
  });
  vm.runInContext('globalThis.window = globalThis; globalThis.__listeners = [];' +
    'window.addEventListener = (type, fn, capture) => __listeners.push({type, fn, capture});',
  isolated);
  // Document start: the relay first, then the page's scripts.
  vm.runInContext(rendered().relay, isolated);
  page.load(rendered().scripts);
  page.run(`globalThis.__seen = [];
    window.addEventListener('message', (e) => __seen.push(e.data), true);`);
  const isolatedWindow = vm.runInContext('window', isolated);
  const fromIframe = {};

  // Delivers one window message the way the engine does: every world's listeners in order,
  // each world with its own view of the source window.
  function deliver({ data, fromTop = true }) {
    let stopped = false;
    const event = (source) => ({
      data: structuredClone(data),
      source,
      stopImmediatePropagation() { stopped = true; },
    });
    for (const l of vm.runInContext('__listeners', isolated)) {
      if (l.type === 'message') l.fn(event(fromTop ? isolatedWindow : fromIframe));
      if (stopped) return;
    }
    for (const l of page.run('__listenersOf(window)')) {
      if (l.type === 'message') l.fn(event(fromTop ? page.window : fromIframe));
      if (stopped) return;
    }
  }
  function flush() {
    while (page.windowMessages.length) deliver(page.windowMessages.shift());
  }
  return { page, handled, deliver, flush };
}

test('window.ipc reaches an isolated-world handler through the relay', async () => {
  const { page, handled, flush } = relayedPage();
  page.run('window.ipc.postMessage("text one")');
  assert.deepEqual(page.windowMessages.map((m) => m.targetOrigin), ['*']);
  flush();
  assert.deepEqual(handled, ['text one']);
  assert.deepEqual(page.json('__seen'), [], 'page listeners never see relayed texts');

  // The message channel of the bridge uses the same path, key and all.
  page.onFetch = () => Promise.reject(new TypeError('blocked by CSP'));
  page.run('__VASK_BRIDGE__.invoke("greet").catch(() => {})');
  await page.settle();
  flush();
  assert.equal(handled.length, 2);
  assert.equal(JSON.parse(handled[1]).__invokeKey, KEY);
  assert.deepEqual(page.json('__seen'), []);
});

test('the relay ignores other windows and other messages', () => {
  const { page, handled, deliver } = relayedPage();
  deliver({ data: { __vaskIpcRelay__: 'from a frame' }, fromTop: false });
  deliver({ data: 'plain text' });
  deliver({ data: { __vaskIpcRelay__: 42 } });
  deliver({ data: null });
  assert.deepEqual(handled, []);
  assert.equal(page.json('__seen').length, 4, 'messages not for the relay reach the page');
});
