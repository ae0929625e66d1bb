// SPDX-License-Identifier: MIT
'use strict';
const test = require('node:test');
const assert = require('node:assert/strict');
const { KEY, Page, bridgePage, response } = require('./fake_page.js');

// Starts an invoke in the page; the promise's outcome lands in __outcomes[n].
function invoke(page, argsSource) {
  page.run(`
    globalThis.__outcomes = globalThis.__outcomes || [];
    (function (slot) {
      __outcomes.push(slot);
      __VASK_BRIDGE__.invoke(${argsSource}).then(
        (value) => { slot.resolved = value; },
        (reason) => { slot.rejected = reason; });
    })({});
  `);
  return page.run('__outcomes.length - 1');
}

const outcome = (page, n) => page.run(`__outcomes[${n}]`);

test('invoke posts to the command scheme with the bridge headers', async () => {
  const page = bridgePage();
  invoke(page, `'plugin:webview|print'`);
  invoke(page, `'greet', {name: 'a'}, {headers: {'X-Extra': 'yes', 'vask-INVOKE-key': 'forged',
                                                  'content-type': 'text/plain'}}`);
  await page.settle();
  const [print, greet] = page.fetches;
  assert.equal(print.url, 'ipc://localhost/plugin%3Awebview%7Cprint');
  assert.equal(print.method, 'POST');
  assert.equal(print.body, '{}');
  const callbacks = page.bridge.callbacks;
  assert.deepEqual(Object.keys(print.headers).sort(),
    ['Content-Type', 'Vask-Callback', 'Vask-Error', 'Vask-Invoke-Key']);
  assert.equal(print.headers['Content-Type'], 'application/json');
  assert.equal(print.headers['Vask-Invoke-Key'], KEY);
  for (const name of ['Vask-Callback', 'Vask-Error']) {
    assert.match(print.headers[name], /^\d+$/);
  }
  assert.notEqual(print.headers['Vask-Callback'], print.headers['Vask-Error']);

  assert.equal(greet.url, 'ipc://localhost/greet');
  assert.equal(greet.body, '{"name":"a"}');
  // The page's own headers go along; ours win whatever the case of the page's names.
  assert.deepEqual(greet.headers['X-Extra'], 'yes');
  assert.deepEqual(Object.keys(greet.headers).sort(),
    ['Content-Type', 'Vask-Callback', 'Vask-Error', 'Vask-Invoke-Key', 'X-Extra']);
  assert.equal(greet.headers['Vask-Invoke-Key'], KEY);
  assert.equal(greet.headers['Content-Type'], 'application/json');
  // Both calls were refused, and their callbacks are gone.
  assert.equal(outcome(page, 0).rejected, 'Command plugin:webview|print not allowed by ACL');
  assert.equal(outcome(page, 1).rejected, 'Command greet not allowed by ACL');
  assert.equal(callbacks.size, 0);
});

test('payload encoder', async (t) => {
  const cases = [
    // [payload source, content type, body the shell receives]
    ['undefined', 'application/json', '{}'],
    ['{a: new Map([["k", 1], [2, {m: new Map([["x", true]])}]])}', 'application/json',
      '{"a":{"2":{"m":{"x":true}},"k":1}}'],
    ['{bytes: new Uint8Array([1, 2, 255])}', 'application/json', '{"bytes":[1,2,255]}'],
    ['{buffer: new Uint8Array([7, 8]).buffer}', 'application/json', '{"buffer":[7,8]}'],
    ['{x: {__vaskToIpc__() { return {hooked: new Uint8Array([3])}; }}}', 'application/json',
      '{"x":{"hooked":[3]}}'],
    ['new (class P { __vaskToIpc__() { return "whole"; } })()', 'application/json', '"whole"'],
    ['"text"', 'application/json', '"text"'],
    ['null', 'application/json', 'null'],
  ];
  for (const [source, type, body] of cases) {
    await t.test(source, async () => {
      const page = bridgePage();
      invoke(page, `'cmd', ${source}`);
      await page.settle();
      assert.equal(page.fetches[0].headers['Content-Type'], type);
      assert.equal(page.fetches[0].body, body);
    });
  }
  // Buffers and views go to fetch as a byte array over the page's very bytes; arrays as given.
  for (const source of ['new Uint8Array([1, 2, 3])', 'new ArrayBuffer(4)',
    'new DataView(new ArrayBuffer(2))', 'new Float32Array(2)',
    'new Uint8Array([9, 8, 7, 6]).subarray(1, 3)']) {
    await t.test(`${source} is sent raw`, async () => {
      const page = bridgePage();
      page.run(`globalThis.__raw = ${source}`);
      invoke(page, `'cmd', __raw`);
      await page.settle();
      assert.equal(page.fetches[0].headers['Content-Type'], 'application/octet-stream');
      const sent = page.fetches[0].body;
      assert.equal(page.run('(b) => b instanceof Uint8Array')(sent), true);
      const raw = page.run('__raw');
      const buffer = page.run('(r) => r instanceof ArrayBuffer ? r : r.buffer')(raw);
      assert.equal(sent.buffer, buffer);
      assert.equal(sent.byteOffset, raw.byteOffset ?? 0);
      assert.equal(sent.byteLength, raw.byteLength);
    });
  }
  await t.test('[1, 2] is sent raw as given', async () => {
    const page = bridgePage();
    page.run('globalThis.__raw = [1, 2]');
    invoke(page, `'cmd', __raw`);
    await page.settle();
    assert.equal(page.fetches[0].headers['Content-Type'], 'application/octet-stream');
    assert.equal(page.fetches[0].body, page.run('__raw'));
  });
  // A page that makes instanceof and isView say yes for anything gets no foreign object sent as
  // the body: only real buffers and views are bytes.
  await t.test('a value that only claims to be bytes goes as JSON', async () => {
    const page = bridgePage();
    page.run(`
      Object.defineProperty(ArrayBuffer, Symbol.hasInstance, { value: () => true });
      Object.defineProperty(Uint8Array, Symbol.hasInstance, { value: () => true });
      ArrayBuffer.isView = () => true;
      globalThis.__fake = { size: 7, type: 'application/json' };`);
    invoke(page, `'cmd', __fake`);
    await page.settle();
    assert.equal(page.fetches[0].headers['Content-Type'], 'application/json');
    assert.equal(typeof page.fetches[0].body, 'string');
  });
});

test('answers are read by the status header and the content type', async (t) => {
  const cases = [
    // [name, answer, expected outcome]
    ['ok json', { headers: { 'Vask-Response': 'ok', 'Content-Type': 'application/json' },
      body: '{"a":[1]}' }, { resolved: '{"a":[1]}' }],
    ['error json', { headers: { 'Vask-Response': 'error', 'Content-Type': 'application/json' },
      body: '"Command x not found"' }, { rejected: '"Command x not found"' }],
    ['bad request text', { status: 500, headers: { 'Content-Type': 'text/plain' },
      body: 'missing Origin header' }, { rejected: '"missing Origin header"' }],
    ['ok text', { headers: { 'Vask-Response': 'ok', 'Content-Type': 'text/plain' },
      body: 'plain' }, { resolved: '"plain"' }],
    ['type list', { headers: { 'Vask-Response': 'ok',
      'Content-Type': 'application/json, text/plain' }, body: '7' }, { resolved: '7' }],
    ['ok bytes', { headers: { 'Vask-Response': 'ok', 'Content-Type': 'application/octet-stream' },
      body: [1, 2] }, { resolvedBytes: [1, 2] }],
    ['no type', { headers: { 'Vask-Response': 'ok' }, body: [9] }, { resolvedBytes: [9] }],
  ];
  for (const [name, answer, expected] of cases) {
    await t.test(name, async () => {
      const page = bridgePage();
      page.onFetch = () => response(answer);
      const n = invoke(page, `'cmd'`);
      await page.settle();
      const got = outcome(page, n);
      if (expected.resolvedBytes) {
        assert.ok(got.resolved instanceof ArrayBuffer);
        assert.deepEqual([...new Uint8Array(got.resolved)], expected.resolvedBytes);
      } else if ('resolved' in expected) {
        assert.equal(JSON.stringify(got.resolved), expected.resolved);
        assert.ok(!('rejected' in got));
      } else {
        assert.equal(JSON.stringify(got.rejected), expected.rejected);
        assert.ok(!('resolved' in got));
      }
      assert.deepEqual(page.channel, []);
      assert.deepEqual(page.warnings, []);
    });
  }
});

test('a failing command scheme moves the page to the message channel after one warning',
  async (t) => {
    const failures = {
      'request refused': () => Promise.reject(new TypeError('Load failed')),
      'body unreadable': () => new Response(new ReadableStream({
        start(controller) { controller.error(new TypeError('body stream failed')); },
      }), { headers: { 'Vask-Response': 'ok', 'Content-Type': 'application/json' } }),
    };
    for (const [name, failure] of Object.entries(failures)) {
      await t.test(name, async () => {
        const page = bridgePage();
        page.onFetch = failure;
        // Two calls in flight fail together: still one warning, both resent.
        const first = invoke(page, `'greet', {m: new Map([['a', new Uint8Array([5])]])},
                                    {headers: {'X-A': '1'}}`);
        const second = invoke(page, `'plugin:app|version'`);
        await page.settle();
        assert.equal(page.fetches.length, 2);
        assert.equal(page.warnings.length, 1);
        assert.match(page.warnings[0], /message channel/);
        assert.equal(page.channel.length, 2);
        const message = JSON.parse(page.channel[0]);
        const headers = page.fetches[0].headers;
        assert.deepEqual(message, {
          __invokeKey: KEY,
          __document: page.bridge.documentId,
          callback: Number(headers['Vask-Callback']),
          error: Number(headers['Vask-Error']),
          cmd: 'greet',
          options: { headers: { 'X-A': '1' }, customProtocolIpcBlocked: true },
          payload: { m: { a: [5] } },
        });
        // Key, document and callbacks lead, so the shell can answer an unreadable rest.
        assert.deepEqual(Object.keys(message).slice(0, 4),
          ['__invokeKey', '__document', 'callback', 'error']);
        assert.equal(JSON.parse(page.channel[1]).cmd, 'plugin:app|version');

        // The shell answers over the channel by running the callback.
        page.run(`__VASK_BRIDGE__.runCallback(${message.callback}, {done: true})`);
        await page.settle();
        assert.deepEqual(JSON.parse(JSON.stringify(outcome(page, first).resolved)),
          { done: true });
        assert.equal(outcome(page, second).resolved, undefined);

        // Later calls go straight to the channel.
        invoke(page, `'later', new Uint8Array([1, 2])`);
        await page.settle();
        assert.equal(page.fetches.length, 2);
        assert.equal(page.warnings.length, 1);
        const later = JSON.parse(page.channel[2]);
        assert.deepEqual(later.payload, [1, 2]);
        assert.deepEqual(later.options, { customProtocolIpcBlocked: true });
      });
    }
  });

test('calls made before ipc exists wait for it, polled every 50 ms', () => {
  const page = new Page();
  page.run(`
    const bridge = {};
    Object.defineProperty(window, '__VASK_BRIDGE__', { value: bridge });
  `);
  page.loadFragment('core', { osName: 'linux', webScheme: 'http' });
  page.run(`__VASK_BRIDGE__.invoke('one'); __VASK_BRIDGE__.invoke('two', {n: 2});`);
  assert.equal(page.intervals.size, 1, 'polling starts once');
  assert.equal([...page.intervals.values()][0].ms, 50);
  page.advance(100);
  page.run(`
    globalThis.__sent = [];
    Object.defineProperty(__VASK_BRIDGE__, 'ipc', { value: (m) => __sent.push(m) });
  `);
  assert.equal(page.run('__sent.length'), 0);
  page.advance(50);
  assert.deepEqual(page.json('__sent.map((m) => [m.cmd, m.payload])'), [['one', {}], ['two', { n: 2 }]]);
  assert.equal(page.intervals.size, 0, 'polling stops');
  page.run(`__VASK_BRIDGE__.invoke('three')`);
  assert.equal(page.run('__sent.length'), 3, 'later calls go at once');
});

test('a payload that cannot be encoded rejects and leaves no callbacks', async () => {
  const page = bridgePage();
  const n = invoke(page, `'cmd', {x: {__vaskToIpc__() { throw new Error('no'); }}}`);
  await page.settle();
  assert.equal(outcome(page, n).rejected.message, 'no');
  assert.equal(page.bridge.callbacks.size, 0);
  assert.equal(page.fetches.length, 0);
});

test('a message that cannot be encoded for the message channel rejects its call', async () => {
  const page = bridgePage();
  page.onFetch = () => Promise.reject(new TypeError('Load failed'));
  // Encodes for the command scheme, then throws when the call is resent over the channel.
  const n = invoke(page, `'cmd', {x: {n: 0, __vaskToIpc__() {
    if (this.n++ > 0) throw new Error('second encoding'); return 1; }}}`);
  await page.settle();
  assert.equal(page.channel.length, 0);
  assert.equal(outcome(page, n).rejected.message, 'second encoding');
  assert.equal(page.bridge.callbacks.size, 0);
});

test('each document has its own id', () => {
  const a = bridgePage().bridge.documentId;
  const b = bridgePage().bridge.documentId;
  assert.match(a, /^[0-9a-f]{32}$/);
  assert.notEqual(a, b);
});

// Built-ins the page half used at call time. A page that replaces one after document start
// must neither see the key or a callback nor change what is sent.
test('built-ins replaced by the page after document start change nothing', async (t) => {
  const hooks = {
    'Array.prototype.includes': `Array.prototype.includes = function () { seen(this); return false; }`,
    'String.prototype.toLowerCase': `String.prototype.toLowerCase = function () {
      seen(String(this)); return 'x-harmless'; }`,
    'String': `window.String = function (v) { seen(v); return 'x-harmless'; }`,
    'String.prototype.split': `String.prototype.split = function () { seen(String(this)); return ['text/plain']; }`,
    'String.prototype[Symbol.split]': `String.prototype[Symbol.split] = function () { return ['text/plain']; }`,
    'Map.prototype.get': `Map.prototype.get = function (k) { seen(this); return () => seen('got ' + k); }`,
    'Map.prototype.set': `Map.prototype.set = function (k, v) { seen(v); return this; }`,
    'Map.prototype.has': `Map.prototype.has = function () { seen(this); return false; }`,
    'Map.prototype.delete': `Map.prototype.delete = function () { seen(this); return true; }`,
    'Promise': `window.Promise = function (executor) { seen(executor); }`,
    'Promise.prototype.then': `const then = Promise.prototype.then;
      Promise.prototype.then = function (a, b) { seen(a); return then.call(this, a, b); }`,
    'Headers.prototype.get': `Headers.prototype.get = function () { seen(this); return 'ok'; }`,
    'Response.prototype.json': `Response.prototype.json = function () { seen(this); return Promise.resolve('forged'); }`,
    'crypto.getRandomValues': `crypto.getRandomValues = function (a) { seen(a); a[0] = 7; return a; }`,
    'Uint32Array': `window.Uint32Array = function () { seen('Uint32Array'); return [7]; }`,
    'encodeURIComponent': `window.encodeURIComponent = function (v) { seen(v); return 'x'; }`,
    'Array.prototype[Symbol.iterator]': `Array.prototype[Symbol.iterator] = function () { seen(this); return [][Symbol.iterator].call([]); }`,
  };
  // Headers and Response are the test's own: put them back after each case.
  const shared = [[Headers.prototype, 'get'], [Response.prototype, 'json']];
  for (const [name, hook] of Object.entries(hooks)) {
    await t.test(name, async () => {
      const saved = shared.map(([object, key]) => object[key]);
      const page = bridgePage();
      page.run(`globalThis.__seen = []; globalThis.seen = (v) => { __seen.push(v); };
                globalThis.__then = Promise.prototype.then;`);
      try {
        page.run(hook);
        page.run(`
          globalThis.__outcomes = [{}];
          __then.call(__VASK_BRIDGE__.invoke('plugin:app|version', {}, {headers: {
              'vask-invoke-key': 'forged', 'X-Page': 'kept'}}),
            (value) => { __outcomes[0].resolved = value; },
            (reason) => { __outcomes[0].rejected = reason; });`);
        await page.settle();
      } finally {
        shared.forEach(([object, key], i) => { object[key] = saved[i]; });
      }
      const n = 0;
      assert.equal(page.fetches.length, 1);
      const sent = page.fetches[0];
      assert.equal(sent.url, 'ipc://localhost/plugin%3Aapp%7Cversion');
      assert.deepEqual(Object.keys(sent.headers).sort(),
        ['Content-Type', 'Vask-Callback', 'Vask-Error', 'Vask-Invoke-Key', 'X-Page']);
      assert.equal(sent.headers['Vask-Invoke-Key'], KEY);
      assert.match(sent.headers['Vask-Callback'], /^\d+$/);
      assert.notEqual(sent.headers['Vask-Callback'], sent.headers['Vask-Error']);
      assert.equal(outcome(page, n).rejected, 'Command plugin:app|version not allowed by ACL');
      assert.equal(page.run('__seen.length'), 0, page.run('String(__seen)'));
      assert.equal(page.bridge.callbacks.size, 0);
    });
  }
});
