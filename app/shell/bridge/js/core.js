// SPDX-License-Identifier: MIT
// The bridge's page functions: callbacks, invoke and file-source addresses.
(function (values) {
  'use strict';
  const bridge = window.__VASK_BRIDGE__;
  const osName = values.osName;
  const webScheme = values.webScheme;
  const callbacks = new Map();

  function freshId() {
    let id;
    do {
      id = window.crypto.getRandomValues(new Uint32Array(1))[0];
    } while (callbacks.has(id));
    return id;
  }

  function transformCallback(callback, once) {
    const id = freshId();
    callbacks.set(id, function (data) {
      if (once) unregisterCallback(id);
      return callback && callback(data);
    });
    return id;
  }

  function unregisterCallback(id) {
    callbacks.delete(id);
  }

  function runCallback(id, data) {
    const callback = callbacks.get(id);
    if (callback) {
      callback(data);
    } else {
      console.warn(
        'Vask: no callback with id ' + id + '; the page may have been reloaded while a call was ' +
          'in flight'
      );
    }
  }

  // Messages sent before ipc exists wait here, in order.
  const queue = [];
  let polling = false;

  function send(message) {
    if (typeof bridge.ipc === 'function') {
      bridge.ipc(message);
      return;
    }
    queue.push(message);
    if (polling) return;
    polling = true;
    const timer = window.setInterval(function () {
      if (typeof bridge.ipc !== 'function') return;
      window.clearInterval(timer);
      while (queue.length > 0) bridge.ipc(queue.shift());
    }, 50);
  }

  function invoke(cmd, payload = {}, options) {
    return new Promise(function (resolve, reject) {
      const callback = transformCallback(function (result) {
        resolve(result);
        unregisterCallback(error);
      }, true);
      const error = transformCallback(function (reason) {
        reject(reason);
        unregisterCallback(callback);
      }, true);
      try {
        send({ cmd: cmd, callback: callback, error: error, payload: payload, options: options });
      } catch (failure) {
        // The payload could not be encoded: nothing was sent, so no answer will come.
        unregisterCallback(callback);
        unregisterCallback(error);
        reject(failure);
      }
    });
  }

  function convertFileSrc(filePath, protocol = 'asset') {
    const path = encodeURIComponent(filePath);
    return osName === 'windows' || osName === 'android'
      ? webScheme + '://' + protocol + '.localhost/' + path
      : protocol + '://localhost/' + path;
  }

  const define = function (name, value) {
    Object.defineProperty(bridge, name, { value: value });
  };
  define('transformCallback', transformCallback);
  define('unregisterCallback', unregisterCallback);
  define('runCallback', runCallback);
  define('callbacks', callbacks);
  define('invoke', invoke);
  define('convertFileSrc', convertFileSrc);
})
