// SPDX-License-Identifier: MIT
// The pattern descriptor: how ipc routes messages. Deep-frozen, so no page code can change it.
(function () {
  'use strict';
  function deepFreeze(object) {
    for (const key of Reflect.ownKeys(object)) {
      const value = object[key];
      if (value !== null && typeof value === 'object') deepFreeze(value);
    }
    return Object.freeze(object);
  }
  Object.defineProperty(window.__VASK_BRIDGE__, 'ipcPattern', {
    value: deepFreeze({ pattern: 'brownfield' }),
  });
})
