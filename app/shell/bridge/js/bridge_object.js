// SPDX-License-Identifier: MIT
// Marks the page as running in the client and creates the bridge object.
(function () {
  'use strict';
  Object.defineProperty(window, '__VASK_SHELL__', { value: true });
  if (!Object.prototype.hasOwnProperty.call(window, '__VASK_BRIDGE__')) {
    const bridge = {};
    Object.defineProperty(bridge, 'plugins', { value: {} });
    Object.defineProperty(window, '__VASK_BRIDGE__', { value: bridge });
  }
})
