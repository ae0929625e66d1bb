// SPDX-License-Identifier: MIT
'use strict';
const test = require('node:test');
const assert = require('node:assert/strict');
const vm = require('node:vm');
const { fragment } = require('./fake_page.js');

// A document of plain element records; the script's query returns them in document order.
function wrap(elements, forward) {
  let focused = null;
  const made = elements.map((e) => ({
    tabIndex: 0, disabled: false, localName: 'input', type: 'text', inert: false,
    shown: true, hidden: false, ...e,
    closest(selector) { return selector === '[inert]' && this.inert ? this : null; },
    getClientRects() { return this.shown ? [{}] : []; },
    focus() { focused = this.id; },
  }));
  const world = vm.createContext({
    document: { querySelectorAll: () => made },
    getComputedStyle: (element) => ({ visibility: element.hidden ? 'hidden' : 'visible' }),
  });
  vm.runInContext('(' + fragment('tab_wrap').trim() + ')(' + JSON.stringify({ forward }) + ')',
    world);
  return focused;
}

test('forward goes to the first of the Tab order, backward to the last', () => {
  const page = [{ id: 'a' }, { id: 'b' }, { id: 'c' }];
  assert.equal(wrap(page, true), 'a');
  assert.equal(wrap(page, false), 'c');
});

test('positive tab indices come first, in their order, then document order', () => {
  const page = [{ id: 'zero' }, { id: 'three', tabIndex: 3 }, { id: 'one', tabIndex: 1 },
    { id: 'last' }];
  assert.equal(wrap(page, true), 'one');
  assert.equal(wrap(page, false), 'last');
  assert.equal(wrap([{ id: 'three', tabIndex: 3 }, { id: 'also3', tabIndex: 3 }], false),
    'also3');
});

test('elements outside the Tab order are skipped; none leaves the focus alone', () => {
  const skipped = [{ id: 'minus', tabIndex: -1 }, { id: 'off', disabled: true },
    { id: 'hidden-input', type: 'hidden' }, { id: 'inert', inert: true },
    { id: 'not-rendered', shown: false }, { id: 'invisible', hidden: true }];
  assert.equal(wrap([...skipped, { id: 'ok' }, ...skipped], true), 'ok');
  assert.equal(wrap([...skipped, { id: 'ok' }, ...skipped], false), 'ok');
  assert.equal(wrap(skipped, true), null);
});
