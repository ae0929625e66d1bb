// SPDX-License-Identifier: MIT
// Page zoom from the keyboard and the wheel, for web views that ask for it.
(function (values) {
  'use strict';
  const bridge = window.__VASK_BRIDGE__;
  const isMac = values.osName === 'macos';
  const step = 0.2;
  let level = 1;

  function setLevel(next) {
    level = Math.min(10, Math.max(0.2, next));
    bridge.invoke('plugin:webview|set_webview_zoom', { value: level });
  }

  window.addEventListener('keydown', function (event) {
    if (!(isMac ? event.metaKey : event.ctrlKey)) return;
    if (event.key === '-') setLevel(level - step);
    else if (event.key === '=' || event.key === '+') setLevel(level + step);
    else if (event.key === '0') setLevel(1);
  });

  window.addEventListener(
    'mousewheel',
    function (event) {
      if (!event.ctrlKey) return;
      event.preventDefault();
      setLevel(event.deltaY < 0 ? level + step : level - step);
    },
    { passive: false }
  );
})
