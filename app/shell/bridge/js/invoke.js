// SPDX-License-Identifier: MIT
// The transport: sends a message over the command scheme, or over the message channel once the
// command scheme has failed in this page.
//
// The invoke key lives only in this closure. Everything that could hand it to page code is
// captured or built here before the page runs: fetch and the channel's postMessage are bound now,
// and the objects that carry the key have no prototype, so no getter or toJSON that the page
// adds to Object.prototype ever sees them.
(function (values) {
  'use strict';
  const invokeKey = values.invokeKey;
  const bridge = window.__VASK_BRIDGE__;
  const fetchBound = window.fetch.bind(window);
  const channelPost = window.ipc.postMessage;
  const stringify = JSON.stringify;
  const keys = Object.keys;
  const fromEntries = Object.fromEntries;
  const isArray = Array.isArray;
  const isView = ArrayBuffer.isView;
  const Uint8ArrayType = Uint8Array;
  const apply = Reflect.apply;
  const protoOf = Object.getPrototypeOf;
  const ObjectProto = Object.prototype;
  const getterOf = function (proto, name) {
    return Object.getOwnPropertyDescriptor(proto, name).get;
  };
  // Brand checks that page code cannot answer for a value: isView (captured now) and the
  // engine's own getters, which throw for anything that is not really what they belong to.
  // instanceof would ask the page (Symbol.hasInstance).
  const typedArrayProto = protoOf(Uint8Array.prototype);
  const typedTag = getterOf(typedArrayProto, Symbol.toStringTag);
  const typedLength = getterOf(typedArrayProto, 'length');
  const typedBuffer = getterOf(typedArrayProto, 'buffer');
  const typedOffset = getterOf(typedArrayProto, 'byteOffset');
  const typedByteLength = getterOf(typedArrayProto, 'byteLength');
  const viewBuffer = getterOf(DataView.prototype, 'buffer');
  const viewOffset = getterOf(DataView.prototype, 'byteOffset');
  const viewByteLength = getterOf(DataView.prototype, 'byteLength');
  const bufferLength = getterOf(ArrayBuffer.prototype, 'byteLength');
  const mapSize = getterOf(Map.prototype, 'size');
  const mapEntries = Map.prototype.entries;

  function throwsFor(getter, value) {
    try {
      apply(getter, value, []);
      return false;
    } catch (notIt) {
      return true;
    }
  }
  // Plain objects and arrays, the usual payload, are told apart without a throw.
  function plain(value) {
    const proto = protoOf(value);
    return proto === ObjectProto || proto === null || isArray(value);
  }
  function isArrayBuffer(value) {
    return !isView(value) && !throwsFor(bufferLength, value);
  }
  function isMap(value) {
    return !throwsFor(mapSize, value);
  }

  // By index, not through the page-replaceable iterator.
  function byteList(bytes) {
    const length = apply(typedLength, bytes, []);
    const out = [];
    for (let i = 0; i < length; i++) out[i] = bytes[i];
    return out;
  }

  const toLower = String.prototype.toLowerCase;
  const indexOfText = String.prototype.indexOf;
  const sliceText = String.prototype.slice;
  const then = Promise.prototype.then;
  const headerOf = Headers.prototype.get;
  const readJson = Response.prototype.json;
  const readText = Response.prototype.text;
  const readBytes = Response.prototype.arrayBuffer;
  const documentId = bridge.documentId;

  // Looked up by property on an object without a prototype: nothing the page replaces (such as
  // Array.prototype.includes) decides which of its headers may stand beside ours.
  const ownHeaders = { __proto__: null };
  for (const name of ['content-type', 'vask-callback', 'vask-error', 'vask-invoke-key']) {
    ownHeaders[name] = true;
  }

  let customSchemeFailed = false;

  // own: the envelope built here, which carries the key. It passes through untouched, as the
  // hook below is page code.
  function replacerFor(own) {
    return function (key, value) {
      // Primitives, the key among them, never reach a check that page code could observe.
      if (value === own || value === null || typeof value !== 'object') return value;
      if (!plain(value)) {
        if (isView(value)) {
          if (apply(typedTag, value, []) === 'Uint8Array') return byteList(value);
        } else if (isArrayBuffer(value)) {
          return byteList(new Uint8ArrayType(value));
        } else if (isMap(value)) {
          return fromEntries(apply(mapEntries, value, []));
        }
      }
      if ('__vaskToIpc__' in value) return value.__vaskToIpc__();
      return value;
    };
  }

  // The bytes of a real ArrayBuffer or view as a Uint8Array of ours, or null. Whatever a value
  // claims through instanceof, the body sent is never a Blob, a File or a form: the engine
  // cannot hand such bodies to the shell safely.
  function ownBytes(data) {
    if (isView(data)) {
      return apply(typedTag, data, []) !== undefined
        ? new Uint8ArrayType(apply(typedBuffer, data, []), apply(typedOffset, data, []),
                             apply(typedByteLength, data, []))
        : new Uint8ArrayType(apply(viewBuffer, data, []), apply(viewOffset, data, []),
                             apply(viewByteLength, data, []));
    }
    return isArrayBuffer(data) ? new Uint8ArrayType(data) : null;
  }

  function encode(data) {
    if (isArray(data)) return { contentType: 'application/octet-stream', body: data };
    // A plain object, the usual payload, is not asked whether it is a buffer: that brand check
    // throws for it, and the throw cost more than the rest of the encoding.
    const bytes = data !== null && typeof data === 'object' && !plain(data) ? ownBytes(data) : null;
    if (bytes) return { contentType: 'application/octet-stream', body: bytes };
    return { contentType: 'application/json', body: stringify(data, replacerFor(null)) };
  }

  function readAnswer(message, response) {
    const id = apply(headerOf, response.headers, ['Vask-Response']) === 'ok'
      ? message.callback
      : message.error;
    // The part before the first ",": split would ask String.prototype[Symbol.split].
    const contentType = apply(headerOf, response.headers, ['Content-Type']) || '';
    const comma = apply(indexOfText, contentType, [',']);
    const type = comma < 0 ? contentType : apply(sliceText, contentType, [0, comma]);
    const reader = type === 'application/json' ? readJson
      : type === 'text/plain' ? readText
        : readBytes;
    return apply(then, apply(reader, response, []), [function (value) {
      return { id: id, value: value };
    }]);
  }

  function sendOverScheme(message) {
    const encoded = encode(message.payload);
    const headers = { __proto__: null };
    const extra = message.options && message.options.headers;
    if (extra) {
      // Ours replace the page's, whatever the case of its names: two values of one header
      // would be joined into one.
      const names = keys(extra);
      for (let i = 0; i < names.length; i++) {
        const name = names[i];
        if (ownHeaders[apply(toLower, name, [])] !== true) headers[name] = extra[name];
      }
    }
    headers['Content-Type'] = encoded.contentType;
    headers['Vask-Callback'] = '' + message.callback;
    headers['Vask-Error'] = '' + message.error;
    headers['Vask-Invoke-Key'] = invokeKey;
    const sent = fetchBound(bridge.convertFileSrc(message.cmd, 'ipc'), {
      __proto__: null,
      method: 'POST',
      body: encoded.body,
      headers: headers,
    });
    apply(then, apply(then, sent, [function (response) {
      return readAnswer(message, response);
    }]), [
      function (answer) {
        bridge.runCallback(answer.id, answer.value);
      },
      function (reason) {
        if (!customSchemeFailed) {
          customSchemeFailed = true;
          // Looked up now, not at document start: pages that route the console elsewhere
          // should get this too.
          console.warn(
            'Vask: the ipc custom scheme failed (' +
              reason +
              '); this page now uses the message channel for every call'
          );
        }
        sendOrReject(message);
      },
    ]);
  }

  function sendOverChannel(message) {
    const options = { ...message.options, customProtocolIpcBlocked: customSchemeFailed };
    // The key, the document and the callbacks come first: the shell can then answer a message
    // whose command or payload it cannot read with that reader's error.
    const envelope = {
      __proto__: null,
      __invokeKey: invokeKey,
      __document: documentId,
      callback: message.callback,
      error: message.error,
      cmd: message.cmd,
      options: options,
      payload: message.payload,
    };
    // The envelope is a plain object, so the encoder's answer is JSON; calling it would run the
    // page-replaceable instanceof checks on the envelope itself.
    channelPost(stringify(envelope, replacerFor(envelope)));
  }

  // After the command scheme failed no caller waits on a throw: a message that cannot be
  // encoded fails its call instead.
  function sendOrReject(message) {
    try {
      sendOverChannel(message);
    } catch (failure) {
      bridge.runCallback(message.error, failure);
    }
  }

  Object.defineProperty(bridge, 'postMessage', {
    value: function postMessage(message) {
      if (customSchemeFailed) sendOverChannel(message);
      else sendOverScheme(message);
    },
  });
})
