// Defines window.ipc, the page's message channel to the shell's "ipc" script message handler.
//
// Runs at document start, before any page code, so what it captures here cannot have been
// replaced by the page. Two ways to reach the handler:
//  - the handler lives in this (the page's) world: window.webkit.messageHandlers.ipc exists now,
//    and its postMessage is bound here, so a page that later replaces window.webkit changes
//    nothing;
//  - the handler lives in an isolated world (message_relay.js runs there): this world has no
//    handler, and each text goes to the relay as a window message {__vaskIpcRelay__: text}
//    posted to this same window. The relay forwards only messages whose source is the top
//    window itself.
(function () {
  'use strict';
  const handlers = window.webkit && window.webkit.messageHandlers;
  const handler = handlers && handlers.ipc;
  let send;
  if (handler && typeof handler.postMessage === 'function') {
    send = handler.postMessage.bind(handler);
  } else {
    const post = window.postMessage.bind(window);
    send = function (text) {
      post({ __vaskIpcRelay__: text }, '*');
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
