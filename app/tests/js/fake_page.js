// SPDX-License-Identifier: MIT
'use strict';
// A small fake of the parts of a page that the bridge scripts touch, built on node:vm so the
// scripts run in their own realm (their Map, Uint8Array and Promise differ from the test's).
//
// The rendered scripts come from vask_dump_page_scripts (ctest passes its path in
// VASK_DUMP_PAGE_SCRIPTS); single fragments are read from VASK_PAGE_JS_DIR.

const vm = require('node:vm');
const fs = require('node:fs');
const path = require('node:path');
const { execFileSync } = require('node:child_process');
const { webcrypto } = require('node:crypto');

const KEY = 'k3y.0f-Th1s+Run!#xyz';
const jsDir = process.env.VASK_PAGE_JS_DIR || path.join(__dirname, '../../shell/bridge/js');

const renderCache = new Map();
function rendered(flags = []) {
  const id = flags.join(' ');
  if (!renderCache.has(id)) {
    const tool = process.env.VASK_DUMP_PAGE_SCRIPTS;
    if (!tool) throw new Error('set VASK_DUMP_PAGE_SCRIPTS to the vask_dump_page_scripts program');
    const out = execFileSync(tool, [KEY, 'main', 'main', ...flags], { encoding: 'utf8' });
    renderCache.set(id, JSON.parse(out));
  }
  return renderCache.get(id);
}

function fragment(name) {
  return fs.readFileSync(path.join(jsDir, name + '.js'), 'utf8');
}

// DOM pieces that must live in the page's realm (instanceof Element, listener order).
const DOM = `
(function () {
  const listeners = new WeakMap();
  function makeTarget(target) {
    listeners.set(target, []);
    target.addEventListener = function (type, fn, options) {
      const capture = options === true || !!(options && options.capture);
      listeners.get(target).push({ type, fn, capture, options });
    };
  }
  globalThis.Element = class Element {
    constructor(tagName, attributes, parent) {
      this.tagName = tagName.toUpperCase();
      this.attributes = Object.assign({}, attributes);
      this.parentNode = parent || null;
      makeTarget(this);
    }
    getAttribute(name) {
      return Object.prototype.hasOwnProperty.call(this.attributes, name)
        ? String(this.attributes[name]) : null;
    }
  };
  globalThis.document = {};
  makeTarget(document);
  makeTarget(window);
  globalThis.__listenersOf = (target) => listeners.get(target);
  // Dispatches an event at target that bubbles up the parents, then document and window.
  globalThis.__dispatch = function (type, target, init) {
    const route = [];
    for (let node = target; node; node = node.parentNode) route.push(node);
    route.push(document, window);
    const event = Object.assign({ button: 0, detail: 1, clientX: 5, clientY: 7 }, init, {
      type, target, defaultPrevented: false, stopped: false, immediateStopped: false,
      composedPath() { return route.slice(); },
      preventDefault() { this.defaultPrevented = true; },
      stopPropagation() { this.stopped = true; },
      stopImmediatePropagation() { this.stopped = true; this.immediateStopped = true; },
    });
    for (const node of route) {
      for (const listener of listeners.get(node).slice()) {
        if (listener.type !== type) continue;
        listener.fn.call(node, event);
        if (event.immediateStopped) break;
      }
      if (event.stopped) break;
    }
    return event;
  };
})();
`;

// A fetch answer; body is text (or bytes for octet-stream).
function response({ status = 200, headers = {}, body = '' } = {}) {
  const bytes = typeof body === 'string' ? new TextEncoder().encode(body) : Uint8Array.from(body);
  return new Response(bytes, { status, headers });
}

// The shell's refusal, as the command scheme sends it.
function refusal(cmd) {
  return response({
    headers: { 'Vask-Response': 'error', 'Content-Type': 'application/json' },
    body: JSON.stringify(`Command ${cmd} not allowed by ACL`),
  });
}

// RequestInit members a real fetch reads (WebIDL dictionary conversion walks the prototype).
const REQUEST_INIT_MEMBERS = ['body', 'cache', 'credentials', 'duplex', 'headers', 'integrity',
  'keepalive', 'method', 'mode', 'priority', 'redirect', 'referrer', 'referrerPolicy', 'signal',
  'window'];

class Page {
  // handler: 'page' (the "ipc" handler is visible in the page's world) or 'isolated' (it is
  // not; a relay in another world carries the texts).
  constructor({ handler = 'page' } = {}) {
    this.warnings = [];
    this.errors = [];
    this.fetches = [];
    this.channel = [];
    this.windowMessages = [];
    this.intervals = new Map();
    this.nextTimer = 1;
    // Default: the shell refuses everything, as this build does.
    this.onFetch = (url) => refusal(decodeURIComponent(new URL(url).pathname.slice(1)));

    const sandbox = {};
    this.context = vm.createContext(sandbox);
    this.run('globalThis.window = globalThis;');
    this.window = this.run('window');
    const page = this;
    sandbox.console = {
      warn: (...args) => page.warnings.push(args.join(' ')),
      error: (...args) => page.errors.push(args.join(' ')),
      log: () => {},
    };
    // The page half reads answers with the engine's own Headers and Response methods.
    sandbox.Headers = Headers;
    sandbox.Response = Response;
    sandbox.crypto = { getRandomValues: (array) => webcrypto.getRandomValues(array) };
    sandbox.fetch = function (url, init) {
      const seen = {};
      for (const member of REQUEST_INIT_MEMBERS) seen[member] = init[member];
      const headers = {};
      for (const name of Object.keys(seen.headers || {})) headers[name] = seen.headers[name];
      page.fetches.push({ url, method: seen.method, headers, body: seen.body });
      return Promise.resolve().then(() => page.onFetch(url, seen));
    };
    sandbox.setInterval = (fn, ms) => {
      const id = page.nextTimer++;
      page.intervals.set(id, { fn, ms, due: ms });
      return id;
    };
    sandbox.clearInterval = (id) => page.intervals.delete(id);
    sandbox.postMessage = (data, targetOrigin) => page.windowMessages.push({ data, targetOrigin });
    if (handler === 'page') {
      sandbox.webkit = {
        messageHandlers: { ipc: { postMessage: (text) => page.channel.push(text) } },
      };
    }
    this.run(DOM);
  }

  run(code) {
    return vm.runInContext(code, this.context);
  }

  // The value of a page expression, carried over as JSON (the page's objects have other
  // prototypes than the test's).
  json(expression) {
    return JSON.parse(this.run(`JSON.stringify(${expression})`));
  }

  // Runs a script the way the rendered list is written: each text on its own.
  load(scripts) {
    for (const script of scripts) this.run(script);
    return this;
  }

  // Runs one fragment (a function expression) with its values.
  loadFragment(name, values) {
    this.run(fragment(name))(values);
    return this;
  }

  get bridge() {
    return this.window.__VASK_BRIDGE__;
  }

  // Advances the fake clock by ms, running due intervals.
  advance(ms) {
    for (let t = 0; t < ms; t += 10) {
      for (const [id, timer] of [...this.intervals]) {
        timer.due -= 10;
        if (timer.due <= 0 && this.intervals.has(id)) {
          timer.due = timer.ms;
          timer.fn();
        }
      }
    }
  }

  // Settles pending promise jobs and macrotasks.
  async settle() {
    for (let i = 0; i < 5; i++) await new Promise((resolve) => setImmediate(resolve));
  }
}

// A page with every rendered script loaded.
function bridgePage(options = {}, flags = []) {
  return new Page(options).load(rendered(flags).scripts);
}

module.exports = { KEY, Page, bridgePage, rendered, fragment, response, refusal };
