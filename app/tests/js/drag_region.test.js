// SPDX-License-Identifier: MIT
'use strict';
const test = require('node:test');
const assert = require('node:assert/strict');
const { bridgePage } = require('./fake_page.js');

// Builds a chain of elements from the outside in; the last one is the press target.
// Each step: [tag, attributes].
function press(page, chain, init = {}) {
  page.run(`
    globalThis.__later = [];
    document.addEventListener('mousedown', () => __later.push('document'));
    window.addEventListener('mousedown', () => __later.push('window'));
  `);
  const target = page.run(`(function (chain) {
    let node = null;
    for (const [tag, attributes] of chain) node = new Element(tag, attributes, node);
    return node;
  })`)(chain);
  const event = page.run('__dispatch')('mousedown', target, init);
  return { event, later: page.json('__later') };
}

const REGION = 'data-vask-drag-region';

test('drag-region decisions', async (t) => {
  const cases = [
    // [name, chain outside-in, drags]
    ['marked target', [['div', { [REGION]: '' }]], true],
    ['"true" target', [['div', { [REGION]: 'true' }]], true],
    ['child of a plain region', [['div', { [REGION]: '' }], ['span', {}]], false],
    ['child of a "true" region', [['div', { [REGION]: 'true' }], ['span', {}]], false],
    ['child of a deep region', [['div', { [REGION]: 'deep' }], ['p', {}], ['span', {}]], true],
    ['"false" inside deep', [['div', { [REGION]: 'deep' }], ['div', { [REGION]: 'false' }],
      ['span', {}]], false],
    ['nothing marked', [['div', {}], ['span', {}]], false],
    ...['a', 'button', 'input', 'select', 'textarea', 'label', 'summary'].map((tag) =>
      [`${tag} inside deep`, [['div', { [REGION]: 'deep' }], [tag, {}]], false]),
    ['span inside a button inside deep', [['div', { [REGION]: 'deep' }], ['button', {}],
      ['span', {}]], false],
    ...['button', 'link', 'menuitem', 'tab', 'checkbox', 'radio', 'switch', 'option'].map(
      (role) => [`role ${role}`, [['div', { [REGION]: 'deep' }], ['div', { role }]], false]),
    ['role presentation', [['div', { [REGION]: 'deep' }], ['div', { role: 'presentation' }]],
      true],
    ['contenteditable', [['div', { [REGION]: 'deep' }], ['div', { contenteditable: '' }]],
      false],
    ['contenteditable false', [['div', { [REGION]: 'deep' }],
      ['div', { contenteditable: 'false' }]], true],
    ['tabindex 0', [['div', { [REGION]: 'deep' }], ['div', { tabindex: '0' }]], false],
    ['tabindex -1', [['div', { [REGION]: 'deep' }], ['div', { tabindex: '-1' }]], true],
    ['marked button', [['button', { [REGION]: '' }]], true],
  ];
  for (const [name, chain, drags] of cases) {
    await t.test(name, async () => {
      const page = bridgePage();
      page.onFetch = () => new Promise(() => {});
      const { event, later } = press(page, chain);
      await page.settle();
      if (drags) {
        assert.deepEqual(page.fetches.map((f) => f.url),
          ['ipc://localhost/plugin%3Awindow%7Cstart_dragging']);
        assert.ok(event.defaultPrevented, 'no text selection starts');
        assert.deepEqual(later, [], 'later listeners do not see the press');
      } else {
        assert.deepEqual(page.fetches, []);
        assert.ok(!event.defaultPrevented);
        assert.deepEqual(later, ['document', 'window']);
      }
    });
  }
});

test('which presses count', async (t) => {
  const cases = [
    // [name, event fields, command or null]
    ['double press maximises', { detail: 2 }, 'plugin%3Awindow%7Cinternal_toggle_maximize'],
    ['triple press', { detail: 3 }, null],
    ['right button', { button: 2 }, null],
    ['middle button', { button: 1 }, null],
  ];
  for (const [name, init, command] of cases) {
    await t.test(name, async () => {
      const page = bridgePage();
      page.onFetch = () => new Promise(() => {});
      const { event, later } = press(page, [['div', { [REGION]: 'deep' }]], init);
      await page.settle();
      assert.deepEqual(page.fetches.map((f) => f.url),
        command ? [`ipc://localhost/${command}`] : []);
      assert.equal(event.defaultPrevented, !!command);
      assert.deepEqual(later, command ? [] : ['document', 'window']);
    });
  }
});

test('a release does nothing off macOS', async () => {
  const page = bridgePage();
  page.onFetch = () => new Promise(() => {});
  const target = page.run(`new Element('div', {'${REGION}': 'deep'}, null)`);
  page.run('__dispatch')('mouseup', target, { detail: 2 });
  await page.settle();
  assert.deepEqual(page.fetches, []);
});

test('a page that replaces Array.prototype.includes does not decide what is a control',
  async () => {
    for (const answer of [true, false]) {
      const page = bridgePage();
      page.onFetch = () => new Promise(() => {});
      page.run(`Array.prototype.includes = function () { return ${answer}; };`);
      const button = press(page, [['div', { [REGION]: 'deep' }], ['button', {}]]);
      const span = press(page, [['div', { [REGION]: 'deep' }], ['span', {}]]);
      await page.settle();
      assert.ok(!button.event.defaultPrevented, `includes answering ${answer}`);
      assert.ok(span.event.defaultPrevented, `includes answering ${answer}`);
    }
  });
