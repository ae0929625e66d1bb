// SPDX-License-Identifier: MIT
// Defines window.ipc, the page's message channel to the shell's "ipc" script message handler.
//
// Runs at document start, before any page code, so what it captures here cannot have been
// replaced by the page. Two ways to reach the handler:
//  - the handler lives in this (the page's) world: window.webkit.messageHandlers.ipc exists now,
//    and its postMessage is bound here, so a page that later replaces window.webkit changes
//    nothing;
//  - the handler lives in an isolated world, where message_relay.js listens: this world has no
//    handler, and each text is dispatched on window, synchronously, as the detail of a
//    CustomEvent "__vaskIpcRelay__". Frames of other origins cannot dispatch events on this
//    window, so what the relay hands on comes from this frame's own origin.
(function () {
  'use strict';
  const handlers = window.webkit && window.webkit.messageHandlers;
  const handler = handlers && handlers.ipc;
  let send;
  if (handler && typeof handler.postMessage === 'function') {
    send = handler.postMessage.bind(handler);
  } else {
    const dispatch = window.dispatchEvent.bind(window);
    const RelayEvent = CustomEvent;
    send = function (text) {
      // No prototype: a getter the page adds to Object.prototype must not see the text.
      dispatch(new RelayEvent('__vaskIpcRelay__', { __proto__: null, detail: text }));
    };
  }
  Object.defineProperty(window, 'ipc', {
    value: Object.freeze({
      postMessage: function postMessage(text) {
        send(text);
      },
    }),
  });
})
