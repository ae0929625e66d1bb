// SPDX-License-Identifier: MIT
// Presses on elements marked with data-vask-drag-region move (or, pressed twice, maximise) the
// window instead of reaching the page.
//
// Attribute values: "deep" makes the element and everything inside it a drag region; "" or
// "true" only the element itself; "false" nothing inside it. Controls inside a region stay
// controls.
(function (values) {
  'use strict';
  const bridge = window.__VASK_BRIDGE__;
  const isMac = values.osName === 'macos';
  const attribute = 'data-vask-drag-region';
  // Looked up by property on objects without a prototype: a page that replaces
  // Array.prototype.includes does not decide what counts as a control.
  const setOf = function (names) {
    const set = { __proto__: null };
    for (let i = 0; i < names.length; i++) set[names[i]] = true;
    return set;
  };
  const clickableTags = setOf(['A', 'BUTTON', 'INPUT', 'SELECT', 'TEXTAREA', 'LABEL', 'SUMMARY']);
  const clickableRoles = setOf(['button', 'link', 'menuitem', 'tab', 'checkbox', 'radio', 'switch',
                                'option']);

  function isClickable(element) {
    if (clickableTags[element.tagName] === true) return true;
    const editable = element.getAttribute('contenteditable');
    if (editable !== null && editable !== 'false') return true;
    const tabIndex = element.getAttribute('tabindex');
    if (tabIndex !== null && tabIndex !== '-1') return true;
    return clickableRoles[element.getAttribute('role')] === true;
  }

  function isDragRegion(event) {
    for (const node of event.composedPath()) {
      if (!(node instanceof Element)) continue;
      const value = node.getAttribute(attribute);
      if (value === null) {
        if (isClickable(node)) return false;
        continue;
      }
      if (value === 'false') return false;
      if (value === 'deep') return true;
      if (value === '' || value === 'true') return node === event.target;
    }
    return false;
  }

  let doubleClickAt = null;

  document.addEventListener('mousedown', function (event) {
    if (event.button !== 0 || (event.detail !== 1 && event.detail !== 2)) return;
    if (!isDragRegion(event)) return;
    if (isMac && event.detail === 2) {
      doubleClickAt = [event.clientX, event.clientY];
      return;
    }
    event.preventDefault();
    event.stopImmediatePropagation();
    bridge.invoke(
      event.detail === 2 ? 'plugin:window|internal_toggle_maximize' : 'plugin:window|start_dragging'
    );
  });

  document.addEventListener('mouseup', function (event) {
    if (!isMac || event.button !== 0 || event.detail !== 2) return;
    const at = doubleClickAt;
    doubleClickAt = null;
    if (!at || at[0] !== event.clientX || at[1] !== event.clientY) return;
    if (isDragRegion(event)) bridge.invoke('plugin:window|internal_toggle_maximize');
  });
})
