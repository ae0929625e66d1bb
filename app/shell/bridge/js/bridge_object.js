// SPDX-License-Identifier: MIT
// Marks the page as running in the client and creates the bridge object.
//
// documentId names this document: the shell writes it into every answer it sends over the
// message channel, and an answer that reaches another document (the page navigated, reloaded or
// its process crashed in the meantime) is not run there.
(function () {
  'use strict';
  Object.defineProperty(window, '__VASK_SHELL__', { value: true });
  if (!Object.prototype.hasOwnProperty.call(window, '__VASK_BRIDGE__')) {
    const bridge = {};
    Object.defineProperty(bridge, 'plugins', { value: {} });
    const words = window.crypto.getRandomValues(new Uint32Array(4));
    let id = '';
    for (let i = 0; i < 4; i++) id += (words[i] + 0x100000000).toString(16).slice(1);
    Object.defineProperty(bridge, 'documentId', { value: id });
    Object.defineProperty(window, '__VASK_BRIDGE__', { value: bridge });
  }
})
