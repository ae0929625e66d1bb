// SPDX-License-Identifier: MIT
'use strict';
const test = require('node:test');
const assert = require('node:assert/strict');
const vm = require('node:vm');
const { KEY, Page, rendered } = require('./fake_page.js');

// The top frame with the "ipc" handler in an isolated world: the page's world has no
// window.webkit; the relay runs in a second realm that shares the window's events, and its
// listener, added at document start, comes first.
function relayedPage() {
  const page = new Page({ handler: 'isolated' });
  const handled = [];
  const isolated = vm.createContext({
    // Copied into this realm, so the assertions compare plain objects.
    webkit: { messageHandlers: { ipc: { postMessage: (m) => handled.push({ ...m }) } } },
    document: { URL: 'https://ops.example.org/page?q' },
  });
  vm.runInContext('globalThis.window = globalThis; globalThis.__listeners = [];' +
    'window.addEventListener = (type, fn, capture) => __listeners.push({type, fn, capture});',
  isolated);
  const isolatedWindow = vm.runInContext('window', isolated);

  // window.dispatchEvent of the engine: each world sees the event with its own view of the
  // target; a listener that stops it keeps it from every later listener.
  const dispatched = [];
  function dispatch(event, target = page.window) {
    dispatched.push(event.type);
    let stopped = false;
    const view = (world) => ({
      type: event.type,
      detail: event.detail,
      target: target === page.window ? world : target,
      stopImmediatePropagation() { stopped = true; },
    });
    for (const [listeners, world] of [[vm.runInContext('__listeners', isolated), isolatedWindow],
      [page.run('__listenersOf(window)'), page.window]]) {
      for (const l of listeners) {
        if (l.type === event.type) l.fn(view(world));
        if (stopped) return true;
      }
    }
    return true;
  }
  page.run(`globalThis.CustomEvent = class CustomEvent {
    constructor(type, init) { this.type = type; this.detail = init ? init.detail : null; }
  };`);
  page.window.dispatchEvent = (event) => dispatch(event);

  // Document start: the relay, then the page's scripts; then the page's own listener.
  vm.runInContext(rendered().relay, isolated);
  page.load(rendered().scripts);
  page.run(`globalThis.__seen = [];
    window.addEventListener('__vaskIpcRelay__', (e) => __seen.push(e.detail), true);`);
  return { page, handled, dispatch, dispatched };
}

test('window.ipc reaches an isolated-world handler through the relay', async () => {
  const { page, handled, dispatched } = relayedPage();
  page.run('window.ipc.postMessage("text one")');
  assert.deepEqual(handled, [{ url: 'https://ops.example.org/page?q', text: 'text one' }],
    'delivered at once, with the sending document\'s address');
  assert.deepEqual(dispatched, ['__vaskIpcRelay__']);
  assert.deepEqual(page.json('__seen'), [], 'page listeners never see relayed texts');

  // The bridge's message channel takes the same path, key and all.
  page.onFetch = () => Promise.reject(new TypeError('blocked by CSP'));
  page.run('__VASK_BRIDGE__.invoke("greet").catch(() => {})');
  await page.settle();
  assert.equal(handled.length, 2);
  assert.equal(JSON.parse(handled[1].text).__invokeKey, KEY);
  assert.deepEqual(page.json('__seen'), []);
});

test('the relay passes on only texts dispatched on the window itself', () => {
  const { page, handled, dispatch } = relayedPage();
  const element = page.run('new Element("div", {}, null)');
  dispatch({ type: '__vaskIpcRelay__', detail: 'from an element' }, element);
  dispatch({ type: '__vaskIpcRelay__', detail: { not: 'text' } });
  dispatch({ type: 'message', detail: 'other type' });
  assert.deepEqual(handled, []);
  assert.equal(page.json('__seen').length, 2, 'events not for the relay reach the page');
});
