// SPDX-License-Identifier: MIT
// Path separators for page code that builds file paths.
(function () {
  'use strict';
  Object.defineProperty(window.__VASK_BRIDGE__.plugins, 'path', {
    value: Object.freeze({ sep: '/', delimiter: ':' }),
  });
})
