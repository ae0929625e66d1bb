// SPDX-License-Identifier: MIT
// Routes a message by the pattern descriptor.
(function () {
  'use strict';
  const bridge = window.__VASK_BRIDGE__;
  Object.defineProperty(bridge, 'ipc', {
    value: Object.freeze(function ipc(message) {
      const pattern = bridge.ipcPattern.pattern;
      if (pattern === 'brownfield') {
        bridge.postMessage(message);
      } else if (pattern === 'isolation') {
        console.error('Vask: the isolation pattern is not available in this client');
      } else {
        console.error('Vask: unknown ipc pattern ' + JSON.stringify(pattern));
      }
    }),
  });
})
