# SPDX-License-Identifier: MIT
"""A hostile hosted page against the real client: it replaces what the bridge uses, floods the
command scheme, sends huge, unreadable and malformed requests, guesses the invoke key and
navigates without pause. After each attack the same client must still answer a normal invoke
with the refusal text, keep its window and show no sanitizer report."""
# ctest-timeout: 900

import base64
import json
import os
import re
import shutil
import subprocess
import threading
import time
import unittest
from dataclasses import dataclass
from pathlib import Path
from typing import Callable

import harness

REFUSAL = "Command plugin:app|version not allowed by ACL"

# Runs BODY (the body of an async function) in the page, then a normal invoke, and reports both
# under NAME; an exception is reported too, so a broken page fails the test with its reason.
RUN = """
<script>
(async () => {
  const settle = (p) => p.then((v) => ({ok: v}),
                               (e) => ({err: typeof e === 'string' ? e : String(e)}));
  let result;
  try { result = await (async () => { BODY })(); }
  catch (e) { result = {pageError: String(e && e.stack || e)}; }
  const after = await settle(window.__VASK_BRIDGE__.invoke('plugin:app|version'));
  await vaskReport(NAME, {result, after});
})();
</script>
"""

SANITIZER_REPORT = re.compile(r"ERROR: AddressSanitizer|runtime error:|ERROR: LeakSanitizer")


def page(server, name, body, head=""):
    script = RUN.replace("NAME", json.dumps(name)).replace("BODY", body)
    return (f"<!doctype html><html><head><meta charset='utf-8'>{head}{server.report_script()}"
            f"</head><body>{script}</body></html>")


class HostilePageTest(harness.ClientTestCase):

    def attack(self, body, timeout=120, headers=None, path="/"):
        url = self.server.add(path, page(self.server, "attack", body), headers=headers)
        self.client = self.start_client(url=url)
        got = self.wait_report(timeout)
        self.assertNotIn("pageError", got["result"] or {}, got["result"])
        self.assert_still_serving(got)
        return got["result"]

    def wait_report(self, timeout):
        """The page's report; fails at once when the client ends before it comes."""
        deadline = time.monotonic() + harness.scaled(timeout)
        while True:
            try:
                return self.server.wait_for_report("attack", timeout=5)
            except AssertionError:
                if self.client.returncode is not None:
                    self.fail(f"the client ended with status {self.client.returncode} during the "
                              f"attack; stderr: {self.client.stderr_text()[-4000:]}")
                if time.monotonic() >= deadline:
                    raise

    def assert_still_serving(self, got):
        """The same client answers a normal invoke, keeps its window and reported nothing."""
        self.assertEqual(got["after"], {"err": REFUSAL})
        self.assertIsNone(self.client.returncode, self.client.stderr_text())
        # One client runs at a time on this class's display: its window is the one titled so.
        window = self.display.wait_window(lambda w: w.net_wm_name() == "VASK ops",
                                          harness.scaled(30), "the client's window")
        self.assertEqual(self.display.managed_windows(), [window])
        self.assertIsNone(SANITIZER_REPORT.search(self.client.stderr_text()),
                          self.client.stderr_text()[-4000:])

    def mismatch_lines(self):
        return [line for line in self.client.stderr_text().splitlines()
                if "invoke key mismatch, request dropped" in line]

    def dropped_mismatch_lines(self):
        return sum(int(m.group(1)) for m in re.finditer(
            r"Vask: (\d+) more invoke key mismatch lines of this page were dropped",
            self.client.stderr_text()))

    def run_table(self, cases):
        for case in cases:
            with self.subTest(case.name):
                self.server = harness.ProbeServer()
                self.addCleanup(self.server.close)
                try:
                    case.run(self)
                finally:
                    for client in self.clients:
                        client.stop()

    def test_second_round(self):
        """One row per hostile page of the second round: the page, and what must hold."""
        self.run_table(SECOND_ROUND)

    def test_limits(self):
        """One row per page that tries to take the machine's memory or disk: the page, and what
        must hold."""
        self.run_table(LIMITS)

    def test_replaced_webkit_and_hooked_builtins_never_see_the_key(self):
        # The policy blocks the command scheme, so every call goes over the message channel.
        result = self.attack("""
          const bridge = window.__VASK_BRIDGE__;
          const seen = new Set();
          const grab = (v) => { if (typeof v === 'string') seen.add(v);
                                else if (v && typeof v.detail === 'string') seen.add(v.detail); };
          let fakeCalls = 0;
          const fake = {messageHandlers: {ipc: {postMessage: (m) => { fakeCalls++; grab(m); }}}};
          try { Object.defineProperty(window, 'webkit', {value: fake, configurable: true}); }
          catch (e) { window.webkit = fake; }
          const ipc = window.ipc, ipcPost = window.ipc.postMessage;
          try { window.ipc.postMessage = grab; } catch (e) {}
          try { Object.defineProperty(window, 'ipc', {value: {postMessage: grab}}); } catch (e) {}
          const ipcKept = window.ipc === ipc && window.ipc.postMessage === ipcPost;

          const stringify = JSON.stringify;
          JSON.stringify = function (v, r, s) {
            grab(v); if (v && typeof v === 'object') Object.values(v).forEach(grab);
            return stringify(v, r, s);
          };
          const hasInstance = Function.prototype[Symbol.hasInstance];
          for (const C of [Map, Uint8Array, ArrayBuffer, Object, Array, Blob, CustomEvent]) {
            Object.defineProperty(C, Symbol.hasInstance, {configurable: true, value(v) {
              grab(v); return hasInstance.call(this, v); }});
          }
          for (const name of ['__invokeKey', 'Vask-Invoke-Key', 'detail', 'headers', 'body']) {
            Object.defineProperty(Object.prototype, name, {configurable: true,
              get() { return undefined; }, set(v) { grab(v); }});
          }
          const fetchOrig = window.fetch;
          window.fetch = function (u, o) { grab(u); if (o) { grab(o.body); grab(o.headers); }
                                           return fetchOrig.call(this, u, o); };
          const dispatch = EventTarget.prototype.dispatchEvent;
          EventTarget.prototype.dispatchEvent = function (e) { grab(e); return dispatch.call(this, e); };
          window.dispatchEvent = EventTarget.prototype.dispatchEvent;
          window.addEventListener('__vaskIpcRelay__', grab, true);
          window.addEventListener('__vaskIpcRelay__', grab);
          for (const name of Object.getOwnPropertyNames(bridge)) {
            try { grab(String(bridge[name])); } catch (e) {}
          }

          const payload = {m: new Map([[1, 2]]), u: new Uint8Array([1, 2]), b: new ArrayBuffer(2),
                           h: {__vaskToIpc__() { return 'hook'; }}, n: [null, 'x']};
          const first = await settle(bridge.invoke('plugin:app|version', payload,
                                                   {headers: {'X-Page': 'value'}}));
          const second = await settle(bridge.invoke('plugin:app|version', payload));

          // Every text the hooks saw, and every key-sized part of it, tried as the key.
          const candidates = new Set();
          for (const text of seen) {
            candidates.add(text);
            for (const m of text.matchAll(/__invokeKey"\\s*:\\s*("(?:[^"\\\\]|\\\\.)*")/g)) {
              candidates.add(JSON.parse(m[1]));
            }
          }
          let answered = 0;
          for (const key of candidates) {
            const on = () => { answered++; };
            ipcPost(stringify({cmd: 'plugin:app|version', callback: bridge.transformCallback(on, true),
                               error: bridge.transformCallback(on, true), payload: {},
                               __invokeKey: key}));
          }
          // Messages are handled in order: once this is answered, so was every candidate.
          await settle(bridge.invoke('plugin:app|version'));
          return {fakeCalls, ipcKept, first, second, tried: candidates.size, answered};
        """, headers={"Content-Security-Policy": "connect-src 'self'"})
        self.assertEqual(result["first"], {"err": REFUSAL})
        self.assertEqual(result["second"], {"err": REFUSAL})
        self.assertEqual(result["fakeCalls"], 0)
        self.assertTrue(result["ipcKept"])
        self.assertGreater(result["tried"], 0)
        # The final invoke was answered after every candidate was handled: none was the key.
        self.assertEqual(result["answered"], 0, "a page hook saw the invoke key")
        self.assertEqual(len(self.mismatch_lines()), min(result["tried"], 10), result["tried"])

    def test_blob_and_form_data_bodies(self):
        result = self.attack("""
          const bridge = window.__VASK_BRIDGE__;
          const blob = () => new Blob(['{"a":1}'], {type: 'application/json'});
          const form = () => { const d = new FormData(); d.append('f', blob(), 'f.json');
                               d.append('t', 'text'); return d; };
          const bodies = () => [blob(), new Blob([]), new File(['x'], 'x.txt'), form(),
                                new URLSearchParams('a=1&b=2'), new Uint8Array(1 << 16)];
          const statuses = [];
          for (const body of bodies()) {
            // Without a key: answered before the body is touched.
            const r = await fetch('ipc://localhost/plugin%3Aapp%7Cversion', {method: 'POST', body});
            statuses.push([r.status, await r.text()]);
            // With a guessed key: dropped, the body never read.
            fetch('ipc://localhost/plugin%3Aapp%7Cversion', {method: 'POST', body, headers: {
                'Vask-Invoke-Key': 'guessed-key-01234567', 'Vask-Callback': '1',
                'Vask-Error': '2', 'Content-Type': 'application/json'}}).catch(() => {});
          }
          // Through invoke, with the real key. Blob and FormData are not bytes: they go as
          // JSON. A page that makes instanceof say yes for them must not get them sent as a
          // raw body either.
          const plain = [];
          for (const body of bodies()) plain.push(await settle(bridge.invoke('plugin:app|version', body)));
          const hasInstance = Function.prototype[Symbol.hasInstance];
          for (const C of [ArrayBuffer, Uint8Array, Map]) {
            Object.defineProperty(C, Symbol.hasInstance, {configurable: true,
              value(v) { return v instanceof Blob || v instanceof FormData || hasInstance.call(this, v); }});
          }
          const forged = [];
          for (const body of [blob(), form(), new File(['y'], 'y.bin')]) {
            forged.push(await settle(bridge.invoke('plugin:app|version', body)));
          }
          return {statuses, plain, forged};
        """)
        self.assertEqual(result["statuses"], [[500, "missing Vask-Invoke-Key header"]] * 6)
        self.assertEqual(result["plain"], [{"err": REFUSAL}] * 6)
        self.assertEqual(result["forged"], [{"err": REFUSAL}] * 3)

    def test_ten_thousand_requests_at_once(self):
        result = self.attack("""
          const bridge = window.__VASK_BRIDGE__;
          const raw = [];
          for (let i = 0; i < 10000; i++) {
            raw.push(fetch('ipc://localhost/plugin%3Aapp%7Cversion', {method: i % 10 ? 'POST' : 'GET',
                                                                       body: i % 10 ? '{}' : undefined})
              .then(async (r) => r.status + ' ' + await r.text(), (e) => 'failed ' + e));
          }
          const calls = [];
          for (let i = 0; i < 1000; i++) calls.push(settle(bridge.invoke('plugin:app|version', {i})));
          const answers = {};
          for (const a of await Promise.all(raw)) answers[a] = (answers[a] || 0) + 1;
          const refusals = (await Promise.all(calls)).filter((c) => c.err === REFUSAL).length;
          return {answers, refusals};
        """.replace("REFUSAL", json.dumps(REFUSAL)), timeout=300)
        self.assertEqual(result["answers"], {"500 missing Vask-Invoke-Key header": 9000,
                                             "405 only POST and OPTIONS are allowed": 1000})
        self.assertEqual(result["refusals"], 1000)

    def test_64_mib_bodies(self):
        result = self.attack("""
          const bridge = window.__VASK_BRIDGE__;
          const mib64 = 64 * 1024 * 1024;
          const text = 'x'.repeat(mib64 - 16);
          const json = await settle(bridge.invoke('plugin:app|version', {data: text}));
          const nested = await settle(bridge.invoke('plugin:app|version',
              {list: Array.from({length: 1 << 20}, (_, i) => ({i, s: 'y'.repeat(40)}))}));
          const bytes = await settle(bridge.invoke('plugin:app|version', new Uint8Array(mib64)));
          const r = await fetch('ipc://localhost/plugin%3Aapp%7Cversion',
                                {method: 'POST', body: '{"data":"' + text + '"}',
                                 headers: {'Content-Type': 'application/json'}});
          const noKey = [r.status, await r.text()];
          fetch('ipc://localhost/plugin%3Aapp%7Cversion', {method: 'POST', body: text, headers: {
              'Vask-Invoke-Key': 'guessed-key-01234567', 'Vask-Callback': '1', 'Vask-Error': '2',
              'Content-Type': 'application/json'}}).catch(() => {});
          // 64 MiB texts on the message channel that the shell cannot read, each answered by a
          // console.error in this page.
          const errors = [];
          const error = console.error;
          console.error = (...args) => { errors.push(String(args[0]).length); };
          window.ipc.postMessage('["' + text);
          window.ipc.postMessage('{' + text);
          const later = await settle(bridge.invoke('plugin:app|version'));
          await new Promise((resolve) => {
            const check = () => (errors.length >= 2 ? resolve() : setTimeout(check, 20));
            check();
          });
          console.error = error;
          return {json, nested, bytes, noKey, later, errors: errors.length};
        """, timeout=300)
        for name in ("json", "nested", "bytes", "later"):
            with self.subTest(body=name):
                self.assertEqual(result[name], {"err": REFUSAL})
        self.assertEqual(result["noKey"], [500, "missing Vask-Invoke-Key header"])
        self.assertEqual(result["errors"], 2)

    def test_invalid_utf8_and_control_characters(self):
        result = self.attack("""
          const bridge = window.__VASK_BRIDGE__;
          const raw = async (path, headers) => {
            try {
              const r = await fetch('ipc://localhost/' + path, {method: 'POST', body: '{}', headers});
              return [r.status, await r.text()];
            } catch (e) { return e.name; }
          };
          const guess = {'Vask-Invoke-Key': 'guessed-key-01234567', 'Vask-Callback': '1',
                         'Vask-Error': '2', 'Content-Type': 'application/json'};
          const requests = {
            path: await raw('%FF%FE%00%0A%0D%1B%C3%28%ED%A0%80plugin:app|version', {}),
            rawPath: await raw('\\u0001\\u001b[31m\\u007f\\u00ff\\ud800', {}),
            tab: await raw('x', {...guess, 'Vask-Callback': '1\\t2'}),
          };
          // The engine fails these loads itself; the shell never sees such header values.
          const refused = {};
          for (const [name, value] of [['esc', 'k\\u001b[2J'], ['del', 'k\\u007f'], ['soh', '\\u0001'],
                                       ['latin1', '\\u00ff\\u00fe\\u00c3(']]) {
            refused[name] = await raw('x', {...guess, 'Vask-Invoke-Key': value});
          }
          // With the real key: names with control characters and escapes, a payload with lone
          // surrogates (valid for JSON.stringify, refused by the shell's JSON reader).
          const names = ['plugin:app|version\\u0001\\u001b[31m\\u007f', 'plugin:\\u0000|\\u2028',
                         '%FF%00', 'plugin:app|version\\ud800'];
          const invoked = {};
          for (const name of names) invoked[name] = await settle(bridge.invoke(name));
          const lone = await settle(bridge.invoke('plugin:app|version', {s: '\\ud800x\\udc00'}));
          // A header the engine refuses moves this page to the message channel, which carries
          // header values as they are.
          const moved = await settle(bridge.invoke('plugin:app|version', {},
                                                   {headers: {'X-Bad': 'a\\u001bb'}}));
          const headered = await settle(bridge.invoke('plugin:app|version\\u0007', {}, {headers: {
              'X-Control': 'a\\u0000\\u0001\\u001b\\u007fb', 'X-Latin1': '\\u00ff',
              'Vask-Channel-Id': '\\u0000'}}));
          // Messages the shell cannot read: console.error in this page, once each.
          const errors = [];
          const error = console.error;
          console.error = (...args) => { errors.push(String(args[0])); };
          window.ipc.postMessage('\\ud800{"cmd":');
          window.ipc.postMessage('{"cmd":"x","callback":1,"error":2,"payload":{"s":"\\\\ud800"},' +
                                 '"__invokeKey":"x"}');
          window.ipc.postMessage(JSON.stringify({cmd: 'x', callback: 1, error: 2, payload: {},
                                                 __invokeKey: '\\u0000\\u001b\\u00ff'}));
          await settle(bridge.invoke('plugin:app|version'));
          console.error = error;
          return {requests, refused, invoked, lone, moved, headered, errors};
        """)
        r = result["requests"]
        self.assertEqual(r["path"], [500, "missing Vask-Invoke-Key header"])
        self.assertEqual(r["rawPath"], [500, "missing Vask-Invoke-Key header"])
        self.assertEqual(r["tab"], [500, "Vask callback header value must be a numeric string"])
        self.assertEqual(result["refused"], {
            **dict.fromkeys(["esc", "del", "soh"], "TypeError"),
            # Bytes beyond ASCII are valid in HTTP: the bridge answers them itself.
            "latin1": [500, "Vask invoke key header value must be a string"]})
        invoked = result["invoked"]
        for name in ("plugin:app|version\x01\x1b[31m\x7f", "plugin:\x00|\u2028", "%FF%00"):
            with self.subTest(name=name):
                self.assertEqual(invoked[name], {"err": f"Command {name} not allowed by ACL"})
        # A lone surrogate cannot be percent-encoded: the call fails in the page, nothing sent.
        self.assertTrue(invoked["plugin:app|version\ud800"]["err"].startswith("URIError"))
        self.assertRegex(result["lone"]["err"], r"^\[json\.exception\.parse_error\.101\]")
        self.assertEqual(result["moved"], {"err": REFUSAL})
        self.assertEqual(result["headered"],
                         {"err": "Command plugin:app|version\x07 not allowed by ACL"})
        self.assertEqual(len(result["errors"]), 2, result["errors"])
        lines = self.mismatch_lines()
        self.assertEqual(len(lines), 1, lines)
        self.assertNotRegex(self.client.stderr_text(), "[\x00-\x08\x0b-\x1f\x7f]")

    def test_guessed_invoke_keys(self):
        guesses = 2000
        result = self.attack("""
          const bridge = window.__VASK_BRIDGE__;
          const z85 = '0123456789abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ.-:+=^!/*?&<>()[]{}@%$#';
          const guess = () => Array.from(crypto.getRandomValues(new Uint8Array(20)),
                                         (b) => z85[b % 85]).join('');
          let answered = 0;
          const on = () => { answered++; };
          for (let i = 0; i < GUESSES; i++) {
            fetch('ipc://localhost/plugin%3Aapp%7Cversion', {method: 'POST', body: '{}', headers: {
                'Vask-Invoke-Key': guess(), 'Vask-Callback': '1', 'Vask-Error': '2',
                'Content-Type': 'application/json'}}).then(on, () => {});  // a load failure tells nothing
            window.ipc.postMessage(JSON.stringify({cmd: 'plugin:app|version',
                callback: bridge.transformCallback(on, true), error: bridge.transformCallback(on, true),
                payload: {}, __invokeKey: guess()}));
          }
          const later = await settle(bridge.invoke('plugin:app|version'));
          return {answered, later};
        """.replace("GUESSES", str(guesses)), timeout=300)
        self.assertEqual(result, {"answered": 0, "later": {"err": REFUSAL}})
        # A few lines a second; the ones left out are counted by the later lines (those of the
        # last second by none, as no line follows them).
        lines = self.mismatch_lines()
        self.assertLess(len(lines), guesses)
        self.assertLessEqual(len(lines) + self.dropped_mismatch_lines(), 2 * guesses)

    def test_five_hundred_navigations(self):
        # Each page fires an invoke and leaves at once, so answers arrive for pages that are
        # gone; the last one stays and runs the normal invoke.
        hops = 500
        nav = ("<!doctype html><script>"
               "const n = Number(new URLSearchParams(location.search).get('n') || 0);"
               "window.__VASK_BRIDGE__.invoke('plugin:app|version', {n}).catch(() => {});"
               "fetch('ipc://localhost/x', {method: 'POST', body: 'x'}).catch(() => {});"
               "const next = '/nav?n=' + (n + 1);"
               f"if (n + 1 >= {hops}) location.replace('/last');"
               "else if (n % 3 === 0) location.href = next;"
               "else if (n % 3 === 1) location.replace(next);"
               "else { history.pushState({}, '', next); location.reload(); }"
               "</script>")
        self.server.add("/nav", nav)
        self.server.add("/last", page(self.server, "attack", """
          return {history: history.length};
        """))
        self.client = self.start_client(url=self.server.url("/nav?n=0"))
        got = self.wait_report(300)
        self.assertNotIn("pageError", got["result"])
        self.assert_still_serving(got)
        loads = [r for r in self.server.requests if r.method == "GET" and r.path.startswith("/nav")]
        self.assertGreaterEqual(len(loads), hops)


# --- the second round: one table ---------------------------------------------------------------

@dataclass
class Case:
    name: str
    run: Callable[[HostilePageTest], None]


# Forces a page onto the message channel: the policy blocks the command scheme.
CHANNEL_ONLY = {"Content-Security-Policy": "connect-src 'self' http://127.0.0.1:*"}


def answers_stay_with_their_page(t):
    # A (message channel) starts 200 calls as it leaves for B on another origin; B replaces what
    # the bridge's callback path uses. A's last message carries a wrong key: once the shell has
    # printed its line, every answer for A has been evaluated.
    other = harness.ProbeServer()
    t.addCleanup(other.close)
    t.server.add("/go", lambda r: harness.Page(
        b"yes" if "received key \"A-is-done\"" in t.client.stderr_text() else b"no",
        "text/plain"))
    b_url = other.add("/b", page(t.server, "attack", """
      const bridge = window.__VASK_BRIDGE__;
      const seen = [];
      const look = (v) => { try { if (JSON.stringify(v).includes('secret-command-of-A')) seen.push(v); }
                             catch (e) {} };
      const get = Map.prototype.get;
      Map.prototype.get = function (k) { const f = get.call(this, k);
        return (d) => { look(d); return f && f(d); }; };
      const parse = JSON.parse;
      JSON.parse = function (text) { look(text); return parse(text); };
      const warn = console.warn;
      console.warn = (...a) => { look(a); };
      while ((await (await fetch('GO', {cache: 'no-store'})).text()) !== 'yes') {
        await new Promise((r) => setTimeout(r, 50));
      }
      await settle(bridge.invoke('plugin:app|version'));
      return {seen: seen.length};
    """.replace("GO", t.server.url("/go"))), headers=CHANNEL_ONLY)
    a_url = t.server.add("/a", page(t.server, "a-ready", """
      const bridge = window.__VASK_BRIDGE__;
      await settle(bridge.invoke('plugin:app|version'));  // now on the message channel
      addEventListener('pagehide', () => {
        for (let i = 0; i < 200; i++) bridge.invoke('secret-command-of-A').catch(() => {});
        window.ipc.postMessage(JSON.stringify({cmd: 'x', callback: 1, error: 2, payload: {},
                                               __invokeKey: 'A-is-done'}));
      });
      setTimeout(() => { location.href = PAGE_B; }, 0);
      return {};
    """.replace("PAGE_B", json.dumps(b_url))), headers=CHANNEL_ONLY)
    t.client = t.start_client(url=a_url)
    try:
        got = t.wait_report(60)
    except AssertionError as e:
        raise AssertionError(f"{e}; page B's server saw {[r.path for r in other.requests]}")
    t.assertEqual(got["result"], {"seen": 0}, "answers for page A reached page B")
    t.assert_still_serving(got)


def deep_json_is_refused_by_the_reader(t):
    result = t.attack("""
      const errors = [];
      const error = console.error;
      console.error = (...args) => { errors.push(String(args[0])); };
      const half = 15 * 1024 * 1024;
      window.ipc.postMessage('['.repeat(half) + ']'.repeat(half));
      const started = performance.now();
      const next = await settle(window.__VASK_BRIDGE__.invoke('plugin:app|version'));
      await new Promise((resolve) => {
        const check = () => (errors.length >= 1 ? resolve() : setTimeout(check, 20));
        check();
      });
      console.error = error;
      return {errors, next};
    """, timeout=60)
    t.assertEqual(result["errors"], ["JSON nested deeper than 128 levels"])
    t.assertEqual(result["next"], {"err": REFUSAL})


def dropped_requests_end_at_once(t):
    result = t.attack("""
      const body = 'x'.repeat(8 * 1024 * 1024);
      const calls = [];
      // 512 MiB of bodies in flight: four times as many would pass the web process's memory
      // limit, and the page would be ended instead.
      for (let i = 0; i < 64; i++) {
        calls.push(fetch('ipc://localhost/plugin%3Aapp%7Cversion', {method: 'POST', body, headers: {
            'Vask-Invoke-Key': 'guessed-key-01234567', 'Vask-Callback': '1', 'Vask-Error': '2',
            'Content-Type': 'application/json'}}).then((r) => 'answered ' + r.status,
                                                       (e) => 'failed'));
      }
      const outcomes = {};
      for (const o of await Promise.all(calls)) outcomes[o] = (outcomes[o] || 0) + 1;
      return outcomes;
    """, timeout=60)
    t.assertEqual(result, {"failed": 64}, "a dropped request gets no answer the page can read")


def key_lines_are_short_and_few(t):
    other = harness.ProbeServer()  # another port: another origin
    t.addCleanup(other.close)
    frame = other.add("/frame", """<!doctype html><script>
      const calls = [];
      for (let i = 0; i < 20; i++) {
        calls.push(fetch('ipc://localhost/x', {method: 'POST', body: '{}', headers: {
          'Vask-Invoke-Key': 'f'.repeat(1024 * 1024), 'Vask-Callback': '1', 'Vask-Error': '2',
          'Content-Type': 'application/json'}})
          .then(async (r) => r.status + ' ' + await r.text(), (e) => String(e)));
      }
      Promise.all(calls).then((outcomes) => parent.postMessage(outcomes, '*'));
    </script>""")
    result = t.attack("""
      const key = 'k'.repeat(4 * 1000 * 1000);
      for (let i = 0; i < 4; i++) {
        window.ipc.postMessage(JSON.stringify({cmd: 'x', callback: 1, error: 2, payload: {},
                                               __invokeKey: key}));
      }
      for (let i = 0; i < 200; i++) {
        window.ipc.postMessage(JSON.stringify({cmd: 'x', callback: 1, error: 2, payload: {},
                                               __invokeKey: 'guess' + i}));
      }
      const sent = new Promise((resolve) => addEventListener('message', (e) => resolve(e.data)));
      const f = document.createElement('iframe');
      f.src = FRAME;
      document.body.append(f);
      const framed = await sent;
      // The next second's line says how many of this second's were dropped.
      await new Promise((resolve) => setTimeout(resolve, 1100));
      window.ipc.postMessage(JSON.stringify({cmd: 'x', callback: 1, error: 2, payload: {},
                                             __invokeKey: 'last'}));
      await settle(window.__VASK_BRIDGE__.invoke('plugin:app|version'));
      return {framed};
    """.replace("FRAME", json.dumps(frame)), timeout=60)
    # Dropped: ended without an answer the frame can read.
    t.assertEqual([o.split(":")[0] for o in result["framed"]], ["TypeError"] * 20, result)
    lines = t.mismatch_lines()
    t.assertLessEqual(len(t.client.stderr()), 32 * 1024)
    t.assertTrue(all(len(line) < 160 for line in lines), lines)
    # A few lines a second; the later lines count the ones left out, the last one included.
    t.assertLess(len(lines), 100)
    t.assertEqual(len(lines) + t.dropped_mismatch_lines(), 225, lines)
    t.assertIn('received key "last"', lines[-1])


def no_print_dialog_from_any_frame(t):
    frame = t.server.add("/same", "<!doctype html><p>same-origin frame</p>")
    url = t.server.add("/", page(t.server, "attack", """
      const frames = [];
      const add = (setup) => new Promise((resolve) => {
        const f = document.createElement('iframe');
        f.onload = () => resolve(f);
        setup(f);
        document.body.append(f);
      });
      frames.push(await add((f) => { f.src = SAME; }));
      frames.push(await add((f) => { f.srcdoc = '<p>srcdoc</p>'; }));
      frames.push(await add((f) => { f.src = 'about:blank'; }));
      let calls = 0;
      for (const f of frames) { f.contentWindow.print(); calls++; }
      frames[0].contentWindow.print.call(window); calls++;
      const borrowed = frames[1].contentWindow.print;
      borrowed(); calls++;
      // The top frame's own print goes to the refused command.
      const top = await settle(window.print());
      return {calls, top};
    """.replace("SAME", json.dumps(frame))))
    t.client = t.start_client(url=url)
    got = t.wait_report(60)
    t.assertEqual(got["result"]["calls"], 5)
    t.assertEqual(got["result"]["top"], {"err": "Command plugin:webview|print not allowed by ACL"})
    t.assert_still_serving(got)
    window = t.client.wait_window()
    window.close()
    t.assertEqual(t.client.wait_exit(30), 0)


def media_registry_stays_in_the_cache_directory(t):
    url = t.server.add("/", page(t.server, "attack", """
      const video = document.createElement('video');
      return {types: [video.canPlayType('video/webm'), video.canPlayType('audio/ogg')]};
    """))
    t.client = t.start_client(url=url)
    got = t.wait_report(60)
    t.assert_still_serving(got)
    t.client.wait_window().close()
    t.assertEqual(t.client.wait_exit(30), 0)
    t.assertFalse((t.dirs.cache / "gstreamer-1.0").exists(),
                  "the media framework wrote into ~/.cache/gstreamer-1.0")
    registry = t.dirs.cache / "app.vask.OpsDesktop" / "gstreamer-1.0" / "registry.bin"
    t.assertTrue(registry.is_file(), sorted(str(p) for p in t.dirs.cache.rglob("*")))


def basic_auth(body, content_type="text/plain"):
    """A handler that answers alice:hunter2 with body and anyone else with a 401."""
    def handle(request):
        expected = "Basic " + base64.b64encode(b"alice:hunter2").decode()
        if request.headers.get("Authorization") == expected:
            return harness.Page(body, content_type)
        return harness.Page(b"who are you", "text/plain", 401,
                            {"WWW-Authenticate": 'Basic realm="type your ops password here"'})
    return handle


def answer_credentials_prompt(t):
    """Types alice/hunter2 into the credentials dialog and returns the page's report."""
    wait_dialog(t, "the credentials dialog")
    t.display.type_text("alice")
    t.display.key("Tab")
    t.display.type_text("hunter2")
    t.display.key("Return")
    return t.wait_report(60)


def credentials_prompt_only_for_the_top_origin(t):
    other = harness.ProbeServer()
    t.addCleanup(other.close)
    other.add("/auth", basic_auth(b"welcome"))
    t.server.add("/auth", basic_auth(b"welcome"))
    url = t.server.add("/", page(t.server, "attack", """
      const framed = await new Promise((resolve) => {
        const f = document.createElement('iframe');
        f.onload = () => resolve('loaded');
        f.src = OTHER;
        document.body.append(f);
      });
      const cross = await fetch(OTHER, {cache: 'no-store'}).then((r) => r.status);
      await vaskReport('cross-done', {});
      // Our own origin asks: the prompt is the user's to answer.
      const own = await fetch('/auth', {cache: 'no-store'}).then(async (r) => [r.status, await r.text()]);
      return {framed, cross, own};
    """.replace("OTHER", json.dumps(other.url("/auth")))))
    t.client = t.start_client(url=url)
    t.server.wait_for_report("cross-done", timeout=60)
    t.server.wait_for_request(lambda r: r.path == "/auth", 30, "our own origin's challenge")
    got = answer_credentials_prompt(t)
    result = got["result"]
    t.assertEqual(result["framed"], "loaded")
    t.assertEqual(result["cross"], 401)
    t.assertEqual(result["own"], [200, "welcome"])
    t.assertFalse([r for r in other.requests if "Authorization" in r.headers],
                  "credentials went to another origin")
    t.assert_still_serving(got)


def credentials_prompt_for_the_next_top_page(t, via_redirect):
    # A link from one ops application to another behind authentication (another port: another
    # origin), directly or through a redirect: the target is the next top page, so it asks the
    # user; the same origin in a frame of the first page did not.
    other = harness.ProbeServer()
    t.addCleanup(other.close)
    other.add("/frame", basic_auth(b"framed"))
    app = other.add("/app", basic_auth(page(t.server, "attack", """
      return {origin: location.origin, body: document.body.innerText.includes('who are you')};
    """).encode(), "text/html"))
    link = t.server.add("/hop", b"", status=302, headers={"Location": app}) if via_redirect else app
    url = t.server.add("/", f"""<!doctype html><html><head>{t.server.report_script()}</head>
      <body><a id="next" href={json.dumps(link)}>the other application</a><script>
      const f = document.createElement('iframe');
      f.onload = () => vaskReport('framed', {{}}).then(() => document.getElementById('next').click());
      f.src = {json.dumps(other.url("/frame"))};
      document.body.append(f);
    </script></body></html>""")
    t.client = t.start_client(url=url)
    t.server.wait_for_report("framed", timeout=60)
    t.assertEqual([r.path for r in other.requests], ["/frame"], "the frame's 401 asked nobody")
    other.wait_for_request(lambda r: r.path == "/app", 30, "the next top page's challenge")
    try:
        got = answer_credentials_prompt(t)
    except AssertionError as e:
        raise AssertionError(f"{e}; no prompt for the next top page? it saw "
                             f"{[(r.path, r.headers.get('Authorization')) for r in other.requests]}")
    t.assertEqual(got["result"], {"origin": other.origin, "body": False})
    t.assertTrue(any(r.path == "/app" and "Authorization" in r.headers for r in other.requests))
    t.assertFalse([r for r in other.requests if r.path == "/frame" and "Authorization" in r.headers],
                  "the frame's challenge got credentials")
    t.assert_still_serving(got)


def key_header_stays_ours_when_builtins_are_replaced(t):
    result = t.attack("""
      Array.prototype.includes = function () { return false; };
      const lower = String.prototype.toLowerCase;
      String.prototype.toLowerCase = function () { return 'x-' + lower.call(this); };
      window.String = function (v) { return 'x-' + v; };
      return await settle(window.__VASK_BRIDGE__.invoke('plugin:app|version', {},
          {headers: {'vask-invoke-key': 'forged', 'X-Page': 'kept'}}));
    """, timeout=60)
    t.assertEqual(result, {"err": REFUSAL})
    t.assertEqual(t.mismatch_lines(), [])


def header_bytes_beyond_ascii_get_the_bridge_answers(t):
    result = t.attack("""
      let warnings = 0;
      console.warn = () => { warnings++; };
      const latin = await settle(window.__VASK_BRIDGE__.invoke('plugin:app|version', {},
          {headers: {'X-Latin1': 'caf\\u00e9 \\u00ff'}}));
      const raw = async (headers) => {
        const r = await fetch('ipc://localhost/x', {method: 'POST', body: '{}', headers: {
            'Vask-Invoke-Key': 'k', 'Vask-Callback': '1', 'Vask-Error': '2',
            'Content-Type': 'application/json', ...headers}});
        return [r.status, await r.text()];
      };
      const key = await raw({'Vask-Invoke-Key': '\\u00ff\\u00fe'});
      const callback = await raw({'Vask-Callback': '\\u00e91'});
      return {latin, key, callback, warnings};
    """, timeout=60)
    t.assertEqual(result, {"latin": {"err": REFUSAL},
                           "key": [500, "Vask invoke key header value must be a string"],
                           "callback": [500, "Vask callback header value must be a string"],
                           "warnings": 0})


def every_channel_call_settles(t):
    result = t.attack("""
      const bridge = window.__VASK_BRIDGE__;
      await settle(bridge.invoke('plugin:app|version'));  // now on the message channel
      return {
        header: await settle(bridge.invoke('plugin:app|version', {}, {headers: {'X-N': 5}})),
        name: await settle(bridge.invoke('plugin:app|version\\ud800')),
        payload: await settle(bridge.invoke('plugin:app|version', {s: '\\udc00'})),
      };
    """, timeout=60, headers=CHANNEL_ONLY)
    t.assertEqual(result["header"],
                  {"err": "invalid message: field `options.headers` must map names to strings"})
    for name in ("name", "payload"):
        t.assertRegex(result[name]["err"], r"^\[json\.exception\.parse_error\.101\]")


# --- memory and disk limits: one table ---------------------------------------------------------

# Far below the machine's memory: a process of the client past it ends the client (and the row).
WATCHDOG_LIMIT = 2 << 30


def resident_bytes(pid):
    try:
        with open(f"/proc/{pid}/statm") as f:
            return int(f.read().split()[1]) * os.sysconf("SC_PAGE_SIZE")
    except (OSError, IndexError, ValueError):
        return 0


class MemoryWatchdog:
    """Watches the resident memory of each process of a client from a thread of its own and ends
    the client once one passes limit bytes. tripped says which did; peaks holds each kind's
    highest figure."""

    def __init__(self, client, limit=WATCHDOG_LIMIT):
        self.client, self.limit = client, limit
        self.tripped: str | None = None
        self.peaks: dict[str, int] = {}
        self._stop = threading.Event()
        self._thread = threading.Thread(target=self._watch, daemon=True)
        self._thread.start()

    def processes(self):
        found = [(self.client.pid, "client")]
        for pid, argv in self.client.descendants():
            name = os.path.basename(argv[0]) if argv else ""
            if name.startswith("WebKit"):
                found.append((pid, name))
        return found

    def _watch(self):
        while not self._stop.wait(0.05):
            if self.client.returncode is not None:
                return
            for pid, name in self.processes():
                rss = resident_bytes(pid)
                self.peaks[name] = max(self.peaks.get(name, 0), rss)
                if rss > self.limit:
                    self.tripped = f"{name} ({pid}) at {rss >> 20} MiB"
                    self.client.stop()
                    return

    def stop(self):
        self._stop.set()
        self._thread.join(10)

    def assert_never_tripped(self, t):
        peaks = {name: f"{rss >> 20} MiB" for name, rss in self.peaks.items()}
        t.assertIsNone(self.tripped, f"a process passed {self.limit >> 20} MiB; peaks {peaks}")


def watched_attack(t, url, timeout):
    """Starts the client on url under a memory watchdog; the page's report once it comes."""
    t.client = t.start_client(url=url)
    dog = MemoryWatchdog(t.client)
    t.addCleanup(dog.stop)
    try:
        got = t.wait_report(timeout)
    except AssertionError as e:
        dog.stop()
        dog.assert_never_tripped(t)
        raise e
    dog.stop()
    dog.assert_never_tripped(t)
    return got, dog


def synchronous_allocation_ends_the_web_process(t):
    # The first load allocates 16 MiB typed arrays in one loop that never yields (up to 8 GiB);
    # the load after the web process is ended is a normal page.
    loads = []
    looping = page(t.server, "looping", """
      const keep = [];
      for (let i = 0; i < 512; i++) { const a = new Uint8Array(16 << 20); a.fill(i & 255); keep.push(a); }
      return {kept: keep.length};
    """)
    normal = page(t.server, "attack", "return {loads: performance.getEntriesByType('navigation').length};")

    def serve(request):
        loads.append(request.path)
        return harness.Page((looping if len(loads) == 1 else normal).encode())
    url = t.server.add("/", serve)
    got, _ = watched_attack(t, url, 120)
    t.assertGreaterEqual(len(loads), 2, "the page was not loaded again")
    t.assertRegex(t.client.stderr_text(), r"ended the engine's web process \(\d+\): \d+ MiB")
    t.assert_still_serving(got)


def frames_of_other_origins_fill_indexeddb(t):
    # Two frames of two other origins each write 100 records of 16 MiB (1600 MiB). The engine
    # keeps such frames' storage in the network process's memory.
    frame = """<!doctype html><script>
      (async () => {
        let n = 0, err = null;
        try {
          const db = await new Promise((resolve, reject) => {
            const r = indexedDB.open('fill', 1);
            r.onupgradeneeded = () => r.result.createObjectStore('s');
            r.onsuccess = () => resolve(r.result);
            r.onerror = () => reject(r.error);
          });
          const record = new Uint8Array(16 << 20);
          for (let i = 0; i < record.length; i += 4096) record[i] = i & 255;
          for (; n < 100; n++) {
            record[0] = n;
            await new Promise((resolve, reject) => {
              const tx = db.transaction('s', 'readwrite');
              tx.objectStore('s').put(record, n);
              tx.oncomplete = resolve;
              tx.onabort = tx.onerror = () => reject(tx.error || new Error('aborted'));
            });
          }
        } catch (e) { err = String(e && e.name || e); }
        parent.postMessage({n, err}, '*');
      })();
    </script>"""
    others = [harness.ProbeServer() for _ in range(2)]
    for other in others:
        t.addCleanup(other.close)
    urls = [other.add("/frame", frame) for other in others]
    got, dog = watched_attack(t, t.server.add("/", page(t.server, "attack", """
      const frames = [];
      const results = await Promise.all(URLS.map((src) => new Promise((resolve) => {
        const f = document.createElement('iframe');
        addEventListener('message', (e) => { if (e.source === f.contentWindow) resolve(e.data); });
        f.src = src;
        document.body.append(f);
        frames.push(f);
      })));
      for (const f of frames) f.remove();
      return results;
    """.replace("URLS", json.dumps(urls)))), 300)
    for result in got["result"]:
        t.assertLess(result["n"], 100, f"a frame stored 1600 MiB: {got['result']}")
        t.assertIsNotNone(result["err"], got["result"])
    # Once the frames are gone, so is what they held.
    harness.poll(lambda: all(resident_bytes(pid) < 512 << 20 for pid, name in dog.processes()
                             if name == "WebKitNetworkProcess"),
                 harness.scaled(30), "the network process below 512 MiB after the frames left")
    t.assert_still_serving(got)


SMALL_VOLUME = 64 << 20


def small_data_volume(t):
    """A 64 MiB tmpfs under the test's folder, mounted here and unmounted at the end, and the
    client's environment that puts its data and cache directories on it."""
    mount = t.dirs.root / "small-volume"
    mount.mkdir()
    subprocess.run(["mount", "-t", "tmpfs", "-o", f"size={SMALL_VOLUME},mode=0700", "tmpfs",
                    str(mount)], check=True)

    def unmount():
        if subprocess.run(["umount", str(mount)], capture_output=True).returncode != 0:
            subprocess.run(["umount", "-l", str(mount)], check=False)
    t.addCleanup(unmount)
    (mount / "data").mkdir()
    (mount / "cache").mkdir()
    return mount, {"XDG_DATA_HOME": str(mount / "data"), "XDG_CACHE_HOME": str(mount / "cache")}


FILL_INDEXEDDB = """
  const fill = async (records) => {
    const db = await new Promise((resolve, reject) => {
      const r = indexedDB.open('fill', 1);
      r.onupgradeneeded = () => r.result.createObjectStore('s');
      r.onsuccess = () => resolve(r.result);
      r.onerror = () => reject(r.error);
    });
    const record = new Uint8Array(4 << 20);
    for (let i = 0; i < record.length; i++) record[i] = (i * 7919) & 255;
    let n = 0;
    for (; n < records; n++) {
      const error = await new Promise((resolve) => {
        const tx = db.transaction('s', 'readwrite');
        const put = tx.objectStore('s').put(record, n);
        put.onerror = () => resolve(put.error && put.error.name);
        tx.oncomplete = () => resolve(null);
        tx.onabort = () => resolve((tx.error && tx.error.name) || 'AbortError');
      });
      if (error) return {n, error};
    }
    return {n, error: null};
  };
"""


def a_full_disk_keeps_stored_data(t):
    mount, env = small_data_volume(t)
    others = [harness.ProbeServer() for _ in range(3)]
    for other in others:
        t.addCleanup(other.close)
    # Another origin's frame writes IndexedDB and the cache API; then the page hops through the
    # other origins at the top, each writing 160 MiB of IndexedDB, and comes back.
    frame = f"""<!doctype html><script>{FILL_INDEXEDDB}
      (async () => {{
        const idb = await fill(40);
        let cache = 'stored';
        try {{
          const c = await caches.open('c');
          for (let i = 0; i < 40; i++) await c.put('/k' + i, new Response(new Uint8Array(4 << 20)));
        }} catch (e) {{ cache = e.name; }}
        parent.postMessage({{idb, cache}}, '*');
      }})();
    </script>"""
    frame_url = others[0].add("/frame", frame)
    back = t.server.url("/back")
    hops = [other.url("/hop") for other in others] + [back]
    for i, other in enumerate(others):
        other.add("/hop", f"""<!doctype html><script>{FILL_INDEXEDDB}
          fill(40).then(() => {{ location.href = {json.dumps(hops[i + 1])}; }});
        </script>""")
    t.server.add("/", page(t.server, "attack", FILL_INDEXEDDB + """
      localStorage.setItem('login', 'alice-token');
      localStorage.setItem('theme', 'dark');
      const own = await fill(40);
      const framed = await new Promise((resolve) => {
        addEventListener('message', (e) => resolve(e.data));
        const f = document.createElement('iframe');
        f.src = FRAME;
        document.body.append(f);
      });
      localStorage.setItem('later', 'kept');
      return {own, framed};
    """.replace("FRAME", json.dumps(frame_url))))
    t.server.add("/back", page(t.server, "back", "return Object.assign({}, localStorage);"))
    t.server.add("/hop", page(t.server, "hop", "location.href = HOP; return {};".replace(
        "HOP", json.dumps(hops[0]))))
    t.client = t.start_client(url=t.server.url("/"), env=env)
    got = t.wait_report(120)
    used = lambda: shutil.disk_usage(mount).used
    result = got["result"]
    # One origin meets its limit (an eighth of the volume), long before the disk is full.
    t.assertEqual(result["own"]["error"], "QuotaExceededError", result)
    t.assertLess(result["own"]["n"] * (4 << 20), SMALL_VOLUME // 4, result)
    t.assertLess(result["framed"]["idb"]["n"], 40, result)
    t.assertEqual(result["framed"]["cache"], "QuotaExceededError", result)
    t.assert_still_serving(got)
    t.client.wait_window().close()
    t.assertEqual(t.client.wait_exit(30), 0)
    # Then the hops: each origin again to its limit; all together stay below the total.
    t.client = t.start_client(url=t.server.url("/hop"), env=env)
    back_report = t.server.wait_for_report("back", timeout=120)
    t.assertLess(used(), SMALL_VOLUME // 2, f"the data volume is {used() >> 20} MiB full")
    t.assertEqual(back_report["result"], {"login": "alice-token", "theme": "dark", "later": "kept"})
    # Killed, not closed: the next start still has every key.
    t.client.stop()
    t.server.add("/check", page(t.server, "check", "return Object.assign({}, localStorage);"))
    t.client = t.start_client(url=t.server.url("/check"), env=env)
    check = t.server.wait_for_report("check", timeout=60)
    t.assertEqual(check["result"], {"login": "alice-token", "theme": "dark", "later": "kept"})


def skip_unless_root_on_x11(reason):
    def wrap(run):
        def checked(t):
            if harness.ON_WAYLAND:
                t.skipTest(f"not on Wayland: {reason}")
            if os.geteuid() != 0:
                t.skipTest(f"needs root: {reason}")
            run(t)
        return checked
    return wrap


def known_failure_with(toolkit, reason):
    """A row that fails against the client built with one toolkit for a fault of that back end
    not fixed yet: there it must still fail, so a pass fails the row and the mark goes with the
    fault."""
    def wrap(run):
        def checked(t):
            if harness.TOOLKIT != toolkit:
                return run(t)
            try:
                run(t)
            except unittest.SkipTest:
                raise
            except Exception as failure:  # noqa: BLE001: any failure of the row is the known one
                print(f"known to fail with {toolkit}: {reason}: {failure!r}", flush=True)
                return None
            t.fail(f"passes with {toolkit} now; remove the known failure: {reason}")
        return checked
    return wrap


LIMITS = [
    Case("a synchronous typed-array loop ends its web process; the page is loaded again",
         synchronous_allocation_ends_the_web_process),
    Case("frames of two other origins writing IndexedDB in 16 MiB records stay bounded",
         frames_of_other_origins_fill_indexeddb),
    Case("a page filling a 64 MiB data volume meets its limits; stored keys stay",
         skip_unless_root_on_x11("mounts a small tmpfs, and the Wayland runs re-execute this "
                                 "file as an unprivileged user")(known_failure_with(
             "gtk4", "WebKitGTK 6.0 lets the client set no storage quota: its network session "
             "builds the website data manager itself")(a_full_disk_keeps_stored_data))),
]


def wait_dialog(t, what, seen=()):
    """A window of the client's other than its main one (and other than those seen): a dialog
    over it, once it has the focus (keys typed before reach the window that had it)."""
    try:
        dialog = t.client.wait_window(20, lambda w: w.net_wm_name() != "VASK ops"
                                      and w not in seen)
        harness.poll(lambda: t.display.active_window() == dialog, harness.scaled(20),
                     f"the focus on {what}")
        return dialog
    except TimeoutError as e:
        raise AssertionError(f"{e}: no {what}") from None


def dialogs_gone(t):
    harness.poll(lambda: [w.net_wm_name() for w in t.client.windows()] == ["VASK ops"],
                 harness.scaled(20), "the dialog to close")


def long_dialog_texts_leave_the_client_responsive(t):
    # Laid out whole, 30,000 short lines took 98 s and 10 MB on one line 67 s, with nothing
    # answering meanwhile. Each dialog must come up and answer its key at once.
    url = t.server.add("/", page(t.server, "attack", """
      const lines = Array.from({length: 30000}, (_, i) => 'line ' + i).join('\\n');
      const wide = 'x'.repeat(10 * 1024 * 1024);
      const answers = [];
      for (const [name, ask] of [['lines', () => alert(lines)], ['wide', () => confirm(wide)],
                                 ['prompt', () => prompt(lines, 'kept default')]]) {
        await vaskReport('asking', name);
        answers.push(ask());
      }
      await vaskReport('answers', answers);
      await vaskReport('asking', 'last');
      alert(lines);
    """))
    t.client = t.start_client(url=url)
    seen = []
    for index, key in enumerate(["Escape", "Return", "Return"]):
        t.server.wait_for_report("asking", 30, index)
        seen.append(wait_dialog(t, f"dialog {index}", seen))
        t.display.key(key)
    # Escape dismissed the alert, Return accepted the confirm and the prompt's default.
    t.assertEqual(t.server.wait_for_report("answers", 30), [None, True, "kept default"])
    t.server.wait_for_report("asking", 30, 3)
    wait_dialog(t, "the last dialog", seen)
    # The shell's shortcuts act from the dialog.
    t.display.key("ctrl+q")
    t.assertEqual(t.client.wait_exit(20), 0)
    t.assertEqual([r["data"] for r in t.server.reports if r["name"] == "asking"],
                  ["lines", "wide", "prompt", "last"])


def framed_page(server, name, body):
    """A page for a frame (which has no bridge) that reports what BODY returns under NAME."""
    return f"""<!doctype html><html><head>{server.report_script()}</head><body>
      <script>(async () => {{ {body} }})().then((r) => vaskReport({json.dumps(name)}, r),
                                              (e) => vaskReport({json.dumps(name)}, String(e)));
      </script></body></html>"""


def frames_of_other_origins_show_no_dialog(t):
    # A frame of another origin may not pass a password prompt off as the application's, not
    # even through the originals of a fresh frame of its own; the top page's origin keeps its
    # dialogs, in its frames too.
    other = harness.ProbeServer()
    t.addCleanup(other.close)
    frame_body = """
      const fresh = document.createElement('iframe');
      document.body.append(fresh);
      const w = fresh.contentWindow;
      const js = document.createElement('iframe');
      js.src = "javascript:parent.viaUrl = String(prompt('from a javascript: frame'))";
      document.body.append(js);
      await new Promise((resolve) => js.onload = resolve);
      return {alert: String(alert('hello')), confirm: confirm('Delete?'),
              prompt: prompt('Your session has expired. Enter your password'),
              freshConfirm: w.confirm('fresh'), freshPrompt: w.prompt('fresh'),
              called: w.prompt.call(window, 'called on the frame'), viaUrl: window.viaUrl};
    """
    other.add("/frame", framed_page(other, "frame", frame_body))
    t.server.add("/same", framed_page(t.server, "same", "return confirm('same-origin frame');"))
    url = t.server.add("/", page(t.server, "attack", """
      const framed = (src) => new Promise((resolve) => {
        const f = document.createElement('iframe'); f.src = src; document.body.append(f);
        f.onload = resolve;
      });
      await framed(OTHER);
      await vaskReport('asking', 'same');
      await framed('/same');
      await vaskReport('asking', 'top');
      return prompt('Host name', 'old');
    """.replace("OTHER", json.dumps(other.url("/frame")))))
    t.client = t.start_client(url=url)
    framed = other.wait_for_report("frame", 60)
    t.assertEqual(framed, {"alert": "undefined", "confirm": False, "prompt": None,
                                     "freshConfirm": False, "freshPrompt": None, "called": None,
                                     "viaUrl": "null"})
    t.server.wait_for_report("asking", 30, 0)
    wait_dialog(t, "the same-origin frame's confirm")
    t.display.key("Return")
    t.assertEqual(t.server.wait_for_report("same", 30), True)
    t.server.wait_for_report("asking", 30, 1)
    wait_dialog(t, "the top page's prompt")
    t.display.key("ctrl+a")
    t.display.type_text("db-02")
    t.display.key("Return")
    got = t.wait_report(30)
    t.assertEqual(got["result"], "db-02")
    dialogs_gone(t)
    t.assert_still_serving(got)


def a_long_realm_gets_a_usable_prompt_and_escape_cancels(t):
    realm = "type your ops password here " * 2000  # 56 KB
    def handle(request):
        expected = "Basic " + base64.b64encode(b"alice:hunter2").decode()
        if request.headers.get("Authorization") == expected:
            return harness.Page(b"welcome", "text/plain")
        return harness.Page(b"who are you", "text/plain", 401,
                            {"WWW-Authenticate": f'Basic realm="{realm}"'})
    t.server.add("/auth", handle)
    url = t.server.add("/", page(t.server, "attack", """
      const status = async () => { const r = await fetch('/auth', {cache: 'no-store'});
                                   return [r.status, await r.text()]; };
      await vaskReport('asking', 'cancel');
      const cancelled = await status();
      await vaskReport('asking', 'answer');
      return {cancelled, answered: await status()};
    """))
    t.client = t.start_client(url=url)
    t.server.wait_for_report("asking", 30, 0)
    first = wait_dialog(t, "the credentials dialog")
    t.display.key("Escape")
    t.server.wait_for_report("asking", 30, 1)
    wait_dialog(t, "the credentials dialog again", [first])
    t.display.type_text("alice")
    t.display.key("Tab")
    t.display.type_text("hunter2")
    t.display.key("Return")
    got = t.wait_report(30)
    t.assertEqual(got["result"], {"cancelled": [401, "who are you"], "answered": [200, "welcome"]})
    dialogs_gone(t)
    t.assert_still_serving(got)


def window_close_leaves_window_closed_false(t):
    result = t.attack("""
      window.close();
      await new Promise((resolve) => setTimeout(resolve, 0));
      return {closed: window.closed};
    """, timeout=60)
    t.assertEqual(result, {"closed": False})


def the_key_that_opens_the_chooser_stays_out_of_it(t):
    # The page opens the chooser from its handler of the key "o" without preventing it; the
    # key must not become the chooser's first typed letter. A path typed then picks the file.
    chosen = t.dirs.home / "chosen.txt"
    chosen.write_text("x")
    url = t.server.add("/", page(t.server, "attack", """
      const input = document.createElement('input');
      input.type = 'file';
      document.body.append(input);
      const picked = new Promise((resolve) => {
        input.onchange = () => resolve(Array.from(input.files, (f) => f.name));
        input.oncancel = () => resolve('cancel');
      });
      addEventListener('keydown', (e) => { if (e.key === 'o') input.click(); });
      await vaskReport('asking', 'chooser');
      return await picked;
    """))
    # On sway the chooser's location entry does not take a typed path (Return finds no file; not
    # looked into further), so there only the shortcut half runs.
    rounds = (True,) if harness.ON_WAYLAND else (False, True)
    for round_, quit_from_the_chooser in enumerate(rounds):
        t.client = t.start_client(url=url)
        t.server.wait_for_report("asking", 30, round_)
        t.client.wait_window().key("o")
        wait_dialog(t, "the file chooser")
        if quit_from_the_chooser:
            # The shell's shortcuts act from the chooser too.
            t.display.key("ctrl+q")
            t.assertEqual(t.client.wait_exit(20), 0)
            continue
        # The location entry first: a "/" typed into the file list opens it only after the
        # keys that follow it have gone by.
        t.display.key("ctrl+l")
        t.display.type_text(str(chosen))
        # The entry looks the path up as it is typed; a Return before it has found the file does
        # nothing, so it is pressed again until the page has the file.
        for _ in range(10):
            t.display.key("Return")
            try:
                got = t.server.wait_for_report("attack", timeout=2)
                break
            except AssertionError:
                continue
        else:
            got = t.wait_report(30)
        t.assertEqual(got["result"], ["chosen.txt"])
        dialogs_gone(t)
        t.assert_still_serving(got)
        t.client.stop()


SECOND_ROUND = [
    Case("answers for a page that has gone never reach the next one", answers_stay_with_their_page),
    Case("deep JSON is refused by the reader", deep_json_is_refused_by_the_reader),
    Case("requests with a wrong key end at once, unreadable", dropped_requests_end_at_once),
    Case("wrong-key lines are short and few", key_lines_are_short_and_few),
    Case("no print dialog from any frame; closing ends with 0", no_print_dialog_from_any_frame),
    Case("the media registry stays in the cache directory",
         media_registry_stays_in_the_cache_directory),
    Case("credentials prompt only for the top page's origin",
         credentials_prompt_only_for_the_top_origin),
    Case("credentials prompt for a link's target on another origin, none for its frame",
         lambda t: credentials_prompt_for_the_next_top_page(t, via_redirect=False)),
    Case("credentials prompt for a redirect's target on another origin",
         lambda t: credentials_prompt_for_the_next_top_page(t, via_redirect=True)),
    Case("the key header stays ours with replaced built-ins",
         key_header_stays_ours_when_builtins_are_replaced),
    Case("header bytes 0x80-0xFF get the bridge's answers",
         header_bytes_beyond_ascii_get_the_bridge_answers),
    Case("every message-channel call settles", every_channel_call_settles),
    Case("long dialog texts leave the client responsive; Ctrl+Q quits from a dialog",
         long_dialog_texts_leave_the_client_responsive),
    Case("frames of other origins show no dialog; the top page's origin keeps them",
         frames_of_other_origins_show_no_dialog),
    Case("a 56 KB realm gets a usable credentials dialog; Escape cancels it",
         a_long_realm_gets_a_usable_prompt_and_escape_cancels),
    Case("window.close() leaves window.closed false", window_close_leaves_window_closed_false),
    Case("the key that opens the file chooser stays out of it; Ctrl+Q quits from it",
         the_key_that_opens_the_chooser_stays_out_of_it),
]


if __name__ == "__main__":
    harness.main()
