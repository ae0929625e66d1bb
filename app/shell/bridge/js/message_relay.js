// SPDX-License-Identifier: MIT
// Relay for an "ipc" message handler registered in an isolated script world: injected at
// document start into that world of the top frame only. It hands the shell the texts that
// window.ipc dispatches on the top window (see message_channel.js). Frames have no handler in
// their own worlds and cannot reach this one, and frames of other origins cannot dispatch
// events on the top window. Each text goes with the address of the document that sent it: the
// view's own address is already the next page's while a navigation is under way.
(function () {
  'use strict';
  const handler = window.webkit.messageHandlers.ipc;
  const send = handler.postMessage.bind(handler);
  window.addEventListener(
    '__vaskIpcRelay__',
    function (event) {
      if (event.target !== window || typeof event.detail !== 'string') return;
      // The text carries the invoke key: listeners the page adds later must not see it.
      event.stopImmediatePropagation();
      send({ url: document.URL, text: event.detail });
    },
    true
  );
})
