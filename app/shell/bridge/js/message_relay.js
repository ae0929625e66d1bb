// Relay for a message handler registered in an isolated script world: injected at document
// start into that world of the top frame only. It hands the shell the texts that the page's
// window.ipc posts to this window, and nothing else: a message from any other window (an
// iframe, or a window that holds a reference to this one) is ignored, so what reaches the
// handler comes from the top frame.
(function () {
  'use strict';
  const handler = window.webkit.messageHandlers.ipc;
  const send = handler.postMessage.bind(handler);
  window.addEventListener(
    'message',
    function (event) {
      if (event.source !== window) return;
      const data = event.data;
      if (data === null || typeof data !== 'object' || typeof data.__vaskIpcRelay__ !== 'string')
        return;
      // The text carries the invoke key: page listeners must not see it.
      event.stopImmediatePropagation();
      send(data.__vaskIpcRelay__);
    },
    true
  );
})
