// SPDX-License-Identifier: MIT
// Alt+Left and Alt+Right for the shell, injected into an isolated world of every frame. The
// engine takes every arrow key the page leaves alone (it scrolls), so the shell never gets
// these back; this tells it when the page did not prevent one, once the page's listeners have
// all run.
(function () {
  'use strict';
  const handler = window.webkit.messageHandlers.vaskHistory;
  const send = handler.postMessage.bind(handler);
  window.addEventListener(
    'keydown',
    function (event) {
      if (!event.isTrusted || !event.altKey || event.ctrlKey || event.shiftKey || event.metaKey)
        return;
      const step = { ArrowLeft: 'back', ArrowRight: 'forward' }[event.key];
      if (!step || event.repeat) return;
      setTimeout(function () {
        if (!event.defaultPrevented) send(step);
      }, 0);
    },
    true
  );
})
