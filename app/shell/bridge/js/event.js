// SPDX-License-Identifier: MIT
// The event plugin's page global.
(function () {
  'use strict';
  const bridge = window.__VASK_BRIDGE__;
  function unregisterListener(event, eventId) {
    const registry = window.__internal_unstable_listeners_object_id__;
    const listeners = registry && registry[event];
    const listener = listeners && listeners[eventId];
    if (listener) bridge.unregisterCallback(listener.handlerId);
  }
  Object.defineProperty(window, '__VASK_EVENTS__', {
    value: Object.freeze({ unregisterListener: unregisterListener }),
  });
})
