// SPDX-License-Identifier: MIT
'use strict';
const test = require('node:test');
const assert = require('node:assert/strict');
const { KEY, Page, bridgePage, rendered } = require('./fake_page.js');

const BRIDGE_PROPERTIES = ['plugins', 'postMessage', 'metadata', 'ipcPattern', 'ipc',
  'convertFileSrc', 'transformCallback', 'unregisterCallback', 'runCallback', 'callbacks',
  'invoke'];

function assertLocked(object, name) {
  const descriptor = Object.getOwnPropertyDescriptor(object, name);
  assert.ok(descriptor, `${name} is defined`);
  assert.ok('value' in descriptor, `${name} is a data property`);
  assert.deepEqual(
    [descriptor.writable, descriptor.enumerable, descriptor.configurable],
    [false, false, false],
    `${name} is read-only, not enumerable, not configurable`
  );
}

test('bridge object and page globals are locked', () => {
  const page = bridgePage();
  for (const name of BRIDGE_PROPERTIES) assertLocked(page.bridge, name);
  for (const name of ['__VASK_BRIDGE__', '__VASK_SHELL__', 'ipc', '__VASK_EVENTS__',
    '__internal_unstable_listeners_function_id__']) {
    assertLocked(page.window, name);
  }
  assert.equal(page.window.__VASK_SHELL__, true);
  assert.deepEqual(Object.keys(page.bridge), []);
  assert.ok(Object.isFrozen(page.bridge.ipc));
  assert.ok(Object.isFrozen(page.window.ipc));
  // Page code cannot swap them, strict or not.
  page.run('window.__VASK_BRIDGE__.invoke = null; window.ipc = null;');
  assert.equal(typeof page.bridge.invoke, 'function');
  assert.equal(typeof page.window.ipc.postMessage, 'function');
  assert.throws(() => page.run('"use strict"; window.__VASK_BRIDGE__.runCallback = null;'));
  assert.throws(() => page.run('Object.defineProperty(window, "__VASK_BRIDGE__", {value: 1})'));
});

test('pattern descriptor is deep-frozen brownfield', () => {
  const page = bridgePage();
  const pattern = page.bridge.ipcPattern;
  assert.equal(pattern.pattern, 'brownfield');
  assert.ok(Object.isFrozen(pattern));
  page.run('window.__VASK_BRIDGE__.ipcPattern.pattern = "isolation"');
  assert.equal(page.bridge.ipcPattern.pattern, 'brownfield');
});

test('metadata, path plugin and file-source addresses', () => {
  const page = bridgePage();
  assert.deepEqual(page.json('__VASK_BRIDGE__.metadata'), {
    currentWindow: { label: 'main' },
    currentWebview: { label: 'main' },
  });
  assert.deepEqual(page.json('__VASK_BRIDGE__.plugins.path'), { sep: '/', delimiter: ':' });
  assert.equal(page.bridge.convertFileSrc('/home/a b/c?.png'),
    'asset://localhost/%2Fhome%2Fa%20b%2Fc%3F.png');
  assert.equal(page.bridge.convertFileSrc('plugin:webview|print', 'ipc'),
    'ipc://localhost/plugin%3Awebview%7Cprint');
});

test('window.ipc forwards texts to the handler bound at document start', () => {
  const page = bridgePage();
  // A page that replaces window.webkit later does not redirect the channel.
  page.run('window.webkit = { messageHandlers: { ipc: { postMessage() { throw 1; } } } };');
  page.run('window.ipc.postMessage("hello")');
  assert.deepEqual(page.channel, ['hello']);
});

test('the invoke key is on no global and reaches no prototype hook', async () => {
  const page = bridgePage();
  const reachable = [];
  const seen = new Set();
  (function walk(value, trail, depth) {
    if (typeof value === 'string') {
      if (value.includes(KEY)) reachable.push(trail);
      return;
    }
    if ((typeof value !== 'object' && typeof value !== 'function') || value === null) return;
    if (seen.has(value) || depth > 4) return;
    seen.add(value);
    for (const name of Reflect.ownKeys(value)) {
      const descriptor = Object.getOwnPropertyDescriptor(value, name);
      if ('value' in descriptor) walk(descriptor.value, `${trail}.${String(name)}`, depth + 1);
    }
  })(page.window, 'window', 0);
  assert.deepEqual(reachable, []);

  // Hooks a page might plant on Object.prototype see every object that lacks the property.
  page.run(`
    globalThis.__leaks = [];
    let inHook = false;
    for (const name of ['toJSON', 'cache', 'credentials', 'duplex', 'integrity', 'keepalive',
                        'mode', 'priority', 'redirect', 'referrer', 'referrerPolicy', 'signal',
                        'window', 'headers', 'body', 'method']) {
      Object.defineProperty(Object.prototype, name, {
        configurable: true,
        get() {
          if (inHook) return undefined;
          inHook = true;
          try {
            __leaks.push(JSON.stringify(this) || '');
          } finally {
            inHook = false;
          }
          return undefined;
        },
      });
    }
  `);
  page.run('window.__VASK_BRIDGE__.invoke("greet", {a: 1}).catch(() => {})');
  await page.settle();
  page.onFetch = () => Promise.reject(new TypeError('blocked'));
  page.run('window.__VASK_BRIDGE__.invoke("greet", {a: 1}).catch(() => {})');
  await page.settle();
  assert.equal(page.fetches.length, 2);
  assert.equal(page.fetches[0].headers['Vask-Invoke-Key'], KEY);
  assert.equal(page.channel.length, 1);
  assert.ok(page.channel[0].includes(KEY));
  const hooked = page.json('__leaks');
  assert.ok(hooked.length > 0, 'the hooks ran');
  assert.deepEqual(hooked.filter((text) => text.includes(KEY)), []);
});

test('callbacks: one-shot, lasting, unknown ids', () => {
  const page = bridgePage();
  page.run(`
    globalThis.__got = [];
    globalThis.__once = __VASK_BRIDGE__.transformCallback((d) => __got.push(['once', d]), true);
    globalThis.__keep = __VASK_BRIDGE__.transformCallback((d) => __got.push(['keep', d]));
    __VASK_BRIDGE__.runCallback(__once, 1);
    __VASK_BRIDGE__.runCallback(__once, 2);
    __VASK_BRIDGE__.runCallback(__keep, 3);
    __VASK_BRIDGE__.runCallback(__keep, 4);
  `);
  assert.deepEqual(page.json('__got'), [['once', 1], ['keep', 3], ['keep', 4]]);
  const once = page.run('__once');
  assert.equal(page.warnings.length, 1);
  assert.match(page.warnings[0], new RegExp(`\\b${once}\\b`));
  assert.ok(page.bridge.callbacks.has(page.run('__keep')));
  page.run('__VASK_BRIDGE__.unregisterCallback(__keep); __VASK_BRIDGE__.runCallback(__keep, 5)');
  assert.equal(page.warnings.length, 2);
  // Identifiers are unsigned 32-bit integers, as the headers carry them.
  const id = page.run('__VASK_BRIDGE__.transformCallback(null)');
  assert.ok(Number.isInteger(id) && id >= 0 && id <= 0xffffffff);
  page.run(`__VASK_BRIDGE__.runCallback(${id}, 0)`);
  assert.equal(page.warnings.length, 2, 'a callback without a function runs silently');
});

test('emit delivers to registered listeners; unregisterListener drops the handler', () => {
  const page = bridgePage();
  page.run(`
    globalThis.__got = [];
    const handlerId = __VASK_BRIDGE__.transformCallback((e) => __got.push(Object.assign({}, e)));
    window.__internal_unstable_listeners_object_id__ = { ping: { 3: { handlerId } } };
    __internal_unstable_listeners_function_id__({ event: 'ping', payload: 42 }, [3, 9]);
    __internal_unstable_listeners_function_id__({ event: 'other', payload: 0 }, [3]);
  `);
  assert.deepEqual(page.json('__got'), [{ event: 'ping', payload: 42, id: 3 }]);
  assert.deepEqual(page.warnings, []);
  page.run(`
    __VASK_EVENTS__.unregisterListener('ping', 3);
    __VASK_EVENTS__.unregisterListener('ping', 8);
    __VASK_EVENTS__.unregisterListener('nothing', 3);
    __internal_unstable_listeners_function_id__({ event: 'ping', payload: 43 }, [3]);
  `);
  assert.equal(page.run('__got').length, 1);
  assert.equal(page.warnings.length, 1, 'the dropped handler is an unknown callback now');
});

test('print goes to the print command and rejects with its refusal', async () => {
  const page = bridgePage();
  const outcome = page.run('window.print()');
  await assert.rejects(outcome, (reason) => {
    assert.equal(reason, 'Command plugin:webview|print not allowed by ACL');
    return true;
  });
  assert.deepEqual(page.fetches.map((f) => f.url), ['ipc://localhost/plugin%3Awebview%7Cprint']);
});

test('prototype freezing and zoom hotkeys only when asked for', () => {
  const plain = rendered().scripts;
  const both = rendered(['zoom', 'freeze']).scripts;
  assert.equal(both.length, plain.length + 1);
  assert.ok(!plain.some((s) => s.includes('set_webview_zoom')));
  assert.ok(both[both.length - 1].includes('set_webview_zoom'));
  assert.equal(new Page().load(plain).run('Object.isFrozen(Object.prototype)'), false);
  assert.equal(new Page().load(both).run('Object.isFrozen(Object.prototype)'), true);
});
