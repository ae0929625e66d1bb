// SPDX-License-Identifier: MIT
// The emit function the shell calls to deliver an event:
//   window.__internal_unstable_listeners_function_id__({event, payload}, [listener ids]).
// The listener registry maps an event name to an object from listener id to
// {handlerId: callback id}.
(function () {
  'use strict';
  const bridge = window.__VASK_BRIDGE__;
  Object.defineProperty(window, '__internal_unstable_listeners_function_id__', {
    value: function (eventData, ids) {
      const registry = window.__internal_unstable_listeners_object_id__;
      const listeners = registry && registry[eventData.event];
      if (!listeners) return;
      // By index: the page may have replaced the array iterator.
      for (let i = 0; i < ids.length; i++) {
        const id = ids[i];
        const listener = listeners[id];
        if (listener) {
          eventData.id = id;
          bridge.runCallback(listener.handlerId, eventData);
        }
      }
    },
  });
})
