// SPDX-License-Identifier: MIT
// The bridge's page functions: callbacks, invoke and file-source addresses.
//
// Everything used after document start is captured here first: a page that later replaces
// Map.prototype.get, Promise or crypto must not see the callbacks or the answers they get.
(function (values) {
  'use strict';
  const bridge = window.__VASK_BRIDGE__;
  const osName = values.osName;
  const webScheme = values.webScheme;
  const apply = Reflect.apply;
  const mapGet = Map.prototype.get;
  const mapSet = Map.prototype.set;
  const mapHas = Map.prototype.has;
  const mapDelete = Map.prototype.delete;
  const PromiseType = Promise;
  const Uint32ArrayType = Uint32Array;
  const cryptoObject = window.crypto;
  const getRandomValues = cryptoObject.getRandomValues;
  const setIntervalBound = window.setInterval.bind(window);
  const clearIntervalBound = window.clearInterval.bind(window);
  const encodeComponent = encodeURIComponent;
  const callbacks = new Map();

  function freshId() {
    let id;
    do {
      id = apply(getRandomValues, cryptoObject, [new Uint32ArrayType(1)])[0];
    } while (apply(mapHas, callbacks, [id]));
    return id;
  }

  function unregisterCallback(id) {
    apply(mapDelete, callbacks, [id]);
  }

  function transformCallback(callback, once) {
    const id = freshId();
    apply(mapSet, callbacks, [
      id,
      function (data) {
        if (once) unregisterCallback(id);
        return callback && callback(data);
      },
    ]);
    return id;
  }

  function runCallback(id, data) {
    const callback = apply(mapGet, callbacks, [id]);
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
  let queued = 0;
  let polling = false;

  function send(message) {
    if (typeof bridge.ipc === 'function') {
      bridge.ipc(message);
      return;
    }
    queue[queued++] = message;
    if (polling) return;
    polling = true;
    const timer = setIntervalBound(function () {
      if (typeof bridge.ipc !== 'function') return;
      clearIntervalBound(timer);
      for (let i = 0; i < queued; i++) {
        const next = queue[i];
        queue[i] = undefined;
        bridge.ipc(next);
      }
      queued = 0;
    }, 50);
  }

  function invoke(cmd, payload = {}, options) {
    return new PromiseType(function (resolve, reject) {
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
    const path = encodeComponent(filePath);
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
