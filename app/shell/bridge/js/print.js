// SPDX-License-Identifier: MIT
// Printing goes through the shell's print command.
(function () {
  'use strict';
  const bridge = window.__VASK_BRIDGE__;
  window.print = function print() {
    return bridge.invoke('plugin:webview|print');
  };
})
