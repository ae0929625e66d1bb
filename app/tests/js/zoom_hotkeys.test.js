// SPDX-License-Identifier: MIT
'use strict';
const test = require('node:test');
const assert = require('node:assert/strict');
const { bridgePage } = require('./fake_page.js');

function zoomPage() {
  const page = bridgePage({}, ['zoom']);
  page.onFetch = () => new Promise(() => {});
  return page;
}

function levels(page) {
  return page.fetches.map((f) => {
    assert.equal(f.url, 'ipc://localhost/plugin%3Awebview%7Cset_webview_zoom');
    return Math.round(JSON.parse(f.body).value * 1000) / 1000;
  });
}

const key = (page, init) => page.run('__dispatch')('keydown', null, init);
const wheel = (page, init) => page.run('__dispatch')('mousewheel', null, init);

test('Control with - = + 0 steps the zoom level by 0.2 within 0.2 and 10', async () => {
  const page = zoomPage();
  for (const k of ['=', '+', '-', '0', '-', '-', '-', '-', '-', '-']) {
    key(page, { key: k, ctrlKey: true });
  }
  key(page, { key: '=', ctrlKey: false });
  key(page, { key: '=', metaKey: true });
  key(page, { key: 'a', ctrlKey: true });
  await page.settle();
  assert.deepEqual(levels(page), [1.2, 1.4, 1.2, 1, 0.8, 0.6, 0.4, 0.2, 0.2, 0.2]);

  const up = zoomPage();
  for (let i = 0; i < 50; i++) key(up, { key: '=', ctrlKey: true });
  await up.settle();
  assert.equal(levels(up).at(-1), 10);
});

test('Control with the wheel zooms and keeps the page from scrolling', async () => {
  const page = zoomPage();
  const inward = wheel(page, { ctrlKey: true, deltaY: -3 });
  const outward = wheel(page, { ctrlKey: true, deltaY: 3 });
  const plain = wheel(page, { ctrlKey: false, deltaY: -3 });
  await page.settle();
  assert.deepEqual(levels(page), [1.2, 1]);
  assert.ok(inward.defaultPrevented && outward.defaultPrevented);
  assert.ok(!plain.defaultPrevented);
  const listener = page.run('__listenersOf(window)').find((l) => l.type === 'mousewheel');
  assert.equal(listener.options.passive, false);
});
