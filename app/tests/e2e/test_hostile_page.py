# SPDX-License-Identifier: MIT
"""A hostile hosted page against the real client: it replaces what the bridge uses, floods the
command scheme, sends huge, unreadable and malformed requests, guesses the invoke key and
navigates without pause. After each attack the same client must still answer a normal invoke
with the refusal text, keep its window and show no sanitizer report."""
# ctest-timeout: 900

import json
import re
import time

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
                if "invoke key mismatch" in line]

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
        self.assertEqual(len(self.mismatch_lines()), result["tried"])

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
        self.assertEqual(result["refused"], dict.fromkeys(["esc", "del", "soh", "latin1"],
                                                          "TypeError"))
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
                'Content-Type': 'application/json'}}).then(on, on);
            window.ipc.postMessage(JSON.stringify({cmd: 'plugin:app|version',
                callback: bridge.transformCallback(on, true), error: bridge.transformCallback(on, true),
                payload: {}, __invokeKey: guess()}));
          }
          const later = await settle(bridge.invoke('plugin:app|version'));
          return {answered, later};
        """.replace("GUESSES", str(guesses)), timeout=300)
        self.assertEqual(result, {"answered": 0, "later": {"err": REFUSAL}})
        self.assertEqual(len(self.mismatch_lines()), 2 * guesses)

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


if __name__ == "__main__":
    harness.main()
