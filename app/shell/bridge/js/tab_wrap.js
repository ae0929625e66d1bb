// SPDX-License-Identifier: MIT
// Moves the focus to the first (forward) or last element of the document's Tab order, for the
// shell when the engine's Tab order has run off either end of the page. Runs in an isolated
// world of the top frame.
(function (values) {
  'use strict';
  const candidates =
    'a[href], area[href], button, input, select, textarea, iframe, summary, [tabindex],' +
    ' [contenteditable]:not([contenteditable="false"]), audio[controls], video[controls]';

  function tabbable(element) {
    if (element.tabIndex < 0 || element.disabled) return false;
    if (element.localName === 'input' && element.type === 'hidden') return false;
    if (element.closest('[inert]')) return false;
    if (element.getClientRects().length === 0) return false;
    return getComputedStyle(element).visibility !== 'hidden';
  }

  // Positive tab indices first, in ascending order, then the rest in document order.
  const order = Array.from(document.querySelectorAll(candidates))
    .filter(tabbable)
    .map((element, index) => ({ element, index }))
    .sort((a, b) => {
      const x = a.element.tabIndex || Infinity;
      const y = b.element.tabIndex || Infinity;
      return x === y ? a.index - b.index : x - y;
    });
  const target = values.forward ? order[0] : order[order.length - 1];
  if (target) target.element.focus();
})
