// SPDX-License-Identifier: MIT
// The labels of the window and web view this page is shown in.
(function (values) {
  'use strict';
  Object.defineProperty(window.__VASK_BRIDGE__, 'metadata', {
    value: {
      currentWindow: { label: values.windowLabel },
      currentWebview: { label: values.webviewLabel },
    },
  });
})
