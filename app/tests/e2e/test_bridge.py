# SPDX-License-Identifier: MIT
"""The page bridge as the hosted application meets it: the bridge object, refused commands and
their texts, raw requests on the command scheme, the wrong-key drop, the message channel when a
content-security policy blocks the scheme, frames, unreadable bodies, drag regions and print."""
# ctest-timeout: 300

import json
import re
import time

import harness

# Runs the body of an async function in the page and reports what it returns under NAME; an
# exception is reported too, so a broken page fails the test with its reason.
RUN = """
<script>
(async () => {
  let result;
  try { result = await (async () => { BODY })(); }
  catch (e) { result = {pageError: String(e && e.stack || e)}; }
  await vaskReport(NAME, result);
})();
</script>
"""


def page(server, name, body, head="", html=""):
    script = RUN.replace("NAME", json.dumps(name)).replace("BODY", body)
    return (f"<!doctype html><html><head><meta charset='utf-8'>{head}{server.report_script()}"
            f"</head><body>{html}{script}</body></html>")


# Settles a promise into {ok: value} or {err: reason}.
SETTLE = """
const settle = (p) => p.then((v) => ({ok: v}), (e) => ({err: typeof e === 'string' ? e : String(e)}));
"""

REFUSED = ["plugin:webview|print", "plugin:window|close", "plugin:event|listen",
           "plugin:app|version", "greet"]


class BridgeTest(harness.ClientTestCase):

    def run_page(self, body, name="result", head="", html="", timeout=60, headers=None):
        url = self.server.add("/", page(self.server, name, body, head, html), headers=headers)
        client = self.start_client(url=url)
        return client, self.server.wait_for_report(name, timeout=timeout)

    def client_window(self):
        # One client runs at a time on this class's display: its window is the one titled so.
        return self.display.wait_window(lambda w: w.net_wm_name() == "VASK ops",
                                        harness.scaled(30), "the client's window")

    def test_bridge_object_and_refused_commands(self):
        client, got = self.run_page(SETTLE + """
          const b = window.__VASK_BRIDGE__;
          const out = {shell: window.__VASK_SHELL__, keys: Object.keys(b),
                       labels: [b.metadata.currentWindow.label, b.metadata.currentWebview.label],
                       pattern: b.ipcPattern.pattern, invoke: {}};
          for (const cmd of CMDS) out.invoke[cmd] = await settle(b.invoke(cmd, {a: 1}));
          out.unknownPlugin = await settle(b.invoke('plugin:nosuch|thing'));
          out.fetchNoId = await settle(b.invoke('plugin:__vask_channel__|fetch'));
          out.fetchWithId = await settle(b.invoke('plugin:__vask_channel__|fetch', null,
                                                  {headers: {'Vask-Channel-Id': '7'}}));
          out.print = await settle(window.print());
          return out;
        """.replace("CMDS", json.dumps(REFUSED)))
        self.assertNotIn("pageError", got)
        self.assertEqual(got["shell"], True)
        self.assertEqual(got["keys"], [])
        self.assertEqual(got["labels"], ["main", "main"])
        self.assertEqual(got["pattern"], "brownfield")
        for cmd in REFUSED:
            with self.subTest(cmd=cmd):
                self.assertEqual(got["invoke"][cmd], {"err": f"Command {cmd} not allowed by ACL"})
        self.assertEqual(got["unknownPlugin"],
                         {"err": "Command plugin:nosuch|thing not allowed by ACL"})
        self.assertEqual(got["fetchNoId"], {"err": "missing channel id header"})
        self.assertEqual(got["fetchWithId"], {"err": "data not found"})
        self.assertEqual(got["print"], {"err": "Command plugin:webview|print not allowed by ACL"})
        # plugin:window|close was refused: the window is still there, and no print dialog came.
        window = self.client_window()
        self.assertEqual(self.display.managed_windows(), [window])
        self.assertIsNone(client.returncode)

    def test_raw_requests_get_the_scheme_answers(self):
        _, got = self.run_page("""
          const raw = async (method, headers, body) => {
            const r = await fetch('ipc://localhost/greet', {method, headers, body});
            return [r.status, r.headers.get('Content-Type'), await r.text()];
          };
          const key = {'Vask-Invoke-Key': 'not-the-key'};
          return {
            get: await raw('GET', {}),
            options: await raw('OPTIONS', {}),
            noKey: await raw('POST', {'Content-Type': 'application/json'}, '{}'),
            badCallback: await raw('POST', {...key, 'Vask-Callback': 'abc', 'Vask-Error': '2',
                                            'Content-Type': 'application/json'}, '{}'),
            noError: await raw('POST', {...key, 'Vask-Callback': '1',
                                        'Content-Type': 'application/json'}, '{}'),
            textPlain: await raw('POST', {...key, 'Vask-Callback': '1', 'Vask-Error': '2',
                                          'Content-Type': 'text/plain'}, 'x'),
          };
        """)
        self.assertNotIn("pageError", got)
        cases = {
            "get": [405, "text/plain", "only POST and OPTIONS are allowed"],
            "noKey": [500, "text/plain", "missing Vask-Invoke-Key header"],
            "badCallback": [500, "text/plain", "Vask callback header value must be a numeric string"],
            "noError": [500, "text/plain", "missing Vask-Error header"],
            "textPlain": [500, "text/plain", "content type text/plain is not implemented"],
        }
        for name, expected in cases.items():
            with self.subTest(request=name):
                self.assertEqual(got[name], expected)
        status, _, body = got["options"]
        self.assertEqual((status, body), (200, ""))

    def test_wrong_key_gets_no_answer_and_one_escaped_line(self):
        _, got = self.run_page(SETTLE + """
          let answered = false;
          // Dropped: ended with a load failure, nothing the page can read.
          const dropped = fetch('ipc://localhost/greet', {method: 'POST', body: '{}', headers: {
              'Vask-Invoke-Key': 'wrong-key-0123456789', 'Vask-Callback': '1',
              'Vask-Error': '2', 'Content-Type': 'application/json'}})
            .then(() => { answered = true; }, (e) => e.name);
          // Over the message channel too, with a key that tries to write to the terminal.
          window.ipc.postMessage(JSON.stringify({cmd: 'greet', callback: 1, error: 2,
              payload: {}, __invokeKey: '\\u001b[31mforged\\u0007'}));
          // Requests are handled in order: once a later call is answered, so were these.
          const later = await settle(window.__VASK_BRIDGE__.invoke('greet'));
          return {answered, later, dropped: await dropped};
        """)
        self.assertNotIn("pageError", got)
        self.assertEqual(got, {"answered": False, "dropped": "TypeError",
                               "later": {"err": "Command greet not allowed by ACL"}})
        client = self.clients[0]
        lines = [line for line in client.stderr_text().splitlines() if "invoke key" in line]
        self.assertEqual(len(lines), 2, client.stderr_text())
        self.assertIn("wrong-key-0123456789", lines[0])
        self.assertNotIn("\x1b", client.stderr_text())
        self.assertNotIn("\x07", client.stderr_text())
        self.assertIn("forged", lines[1])
        # Each line names the received key and no other: without it, no run of 20 key
        # characters is left (the real key is 20 Z85 characters).
        for line, received in zip(lines, ["wrong-key-0123456789", "forged"]):
            rest = line.replace(received, "")
            self.assertEqual(re.findall(r"[0-9A-Za-z.\-:+=^!/*?&<>()\[\]{}@%$#]{20,}", rest), [],
                             line)

    def test_blocked_scheme_moves_calls_to_the_message_channel(self):
        policy = "connect-src 'self'"
        _, got = self.run_page(SETTLE + """
          const warnings = [];
          const warn = console.warn;
          console.warn = (...args) => { warnings.push(args.join(' ')); warn.apply(console, args); };
          let violations = 0;
          document.addEventListener('securitypolicyviolation', (e) => {
            if (e.blockedURI.startsWith('ipc:')) violations++;
          });
          const first = await settle(window.__VASK_BRIDGE__.invoke('greet'));
          const afterFirst = violations;
          const second = await settle(window.__VASK_BRIDGE__.invoke('plugin:app|version'));
          const third = await settle(window.print());
          return {first, second, third, warnings: warnings.length, afterFirst, violations};
        """, headers={"Content-Security-Policy": policy})
        self.assertNotIn("pageError", got)
        self.assertEqual(got["first"], {"err": "Command greet not allowed by ACL"})
        self.assertEqual(got["second"], {"err": "Command plugin:app|version not allowed by ACL"})
        self.assertEqual(got["third"], {"err": "Command plugin:webview|print not allowed by ACL"})
        self.assertEqual(got["warnings"], 1)
        # Only the first call tried the scheme.
        self.assertEqual((got["afterFirst"], got["violations"]), (1, 1))

    def test_frames_have_no_bridge_and_cannot_reach_the_handler(self):
        other = harness.ProbeServer()
        self.addCleanup(other.close)
        frame = """<!doctype html><script>
          const h = window.webkit && window.webkit.messageHandlers &&
                    window.webkit.messageHandlers.ipc;
          const seen = {bridge: typeof window.__VASK_BRIDGE__, shell: typeof window.__VASK_SHELL__,
                        ipc: typeof window.ipc, handler: typeof h};
          try { if (h) h.postMessage('not json from a frame'); } catch (e) {}
          try {
            top.dispatchEvent(new CustomEvent('__vaskIpcRelay__', {detail: 'not json'}));
            seen.dispatched = true;
          } catch (e) { seen.dispatched = String(e.name); }
          top.postMessage({frame: location.origin, seen}, '*');
        </script>"""
        same = self.server.add("/frame.html", frame)
        cross = other.add("/frame.html", frame)
        _, got = self.run_page("""
          const errors = [];
          const error = console.error;
          console.error = (...args) => { errors.push(args.join(' ')); error.apply(console, args); };
          const frames = {};
          await new Promise((resolve) => {
            window.addEventListener('message', (e) => {
              if (!e.data || !e.data.frame) return;
              frames[e.data.frame === location.origin ? 'same' : 'cross'] = e.data.seen;
              if (Object.keys(frames).length === 2) resolve();
            });
            for (const src of SRCS) {
              const f = document.createElement('iframe');
              f.src = src;
              document.body.appendChild(f);
            }
          });
          // A message the shell cannot read makes it evaluate console.error in the top page.
          // Messages are handled in order, so ours comes after anything the frames got through.
          // Its text differs from the frames' ("last read: 'x'"), so the wait ends on ours.
          window.ipc.postMessage('xnot json from the top');
          await new Promise((resolve) => {
            const ours = () => errors.some((e) => e.includes("last read: 'x'"));
            const check = () => (ours() ? resolve() : setTimeout(check, 20));
            check();
          });
          return {frames, errors};
        """.replace("SRCS", json.dumps([same, cross])))
        self.assertNotIn("pageError", got)
        expected = {"bridge": "undefined", "shell": "undefined", "ipc": "undefined",
                    "handler": "undefined"}
        for name in ("same", "cross"):
            with self.subTest(frame=name):
                seen = dict(got["frames"][name])
                dispatched = seen.pop("dispatched")
                self.assertEqual(seen, expected)
                if name == "cross":
                    self.assertEqual(dispatched, "SecurityError")
        # The same-origin frame reached into its parent's window (as same-origin frames can);
        # only what went through the top window was read, nothing the frames posted themselves.
        self.assertEqual(len(got["errors"]), 2 if got["frames"]["same"]["dispatched"] is True
                         else 1, got["errors"])

    def test_calls_racing_a_redirect_to_the_local_page_stay_remote(self):
        # The page keeps calling while it navigates to a slow address that redirects to the
        # local page. Until the local page replaces it, every answer must be the remote one:
        # the address the view is loading is not the caller's. Calls over the scheme that the
        # navigation cuts off move the page to the message channel, so both are in the race.
        flood = """<!doctype html><html><head><meta charset='utf-8'>REPORT</head><body><script>
          const counts = {};
          let calls = 0;
          const one = async () => {
            for (;;) {
              let text;
              try { await window.__VASK_BRIDGE__.invoke('greet'); text = 'resolved'; }
              catch (e) { text = String(e); }
              counts[text] = (counts[text] || 0) + 1;
              calls++;
            }
          };
          for (let i = 0; i < 32; i++) one();
          const go = () => (calls >= 500 ? location.assign('/slow') : setTimeout(go, 10));
          go();
          addEventListener('pagehide', () => { vaskReport('totals', counts); });
        </script></body></html>"""

        def slow(_request):
            # Long enough for many calls while the navigation is under way.
            time.sleep(0.5)
            return harness.Page(b"", "text/plain", 302, {"Location": "vask://localhost/"})

        self.server.add("/slow", slow)
        refused = "Command greet not allowed by ACL"
        for transport, headers in [("scheme", {}),
                                   ("message channel", {"Content-Security-Policy":
                                                        "connect-src 'self'"})]:
            with self.subTest(transport=transport):
                name = "/" + transport.replace(" ", "-")
                url = self.server.add(name, flood.replace("REPORT", self.server.report_script()),
                                      headers=headers)
                client = self.start_client(url=url)
                index = len([r for r in self.server.reports if r["name"] == "totals"])
                counts = self.server.wait_for_report("totals", timeout=60, index=index)
                self.assertEqual(set(counts), {refused}, counts)
                self.assertGreaterEqual(counts[refused], 500)  # it navigated after 500 answers
                client.stop()

    def test_unreadable_bodies_leave_the_client_running(self):
        frame = """<!doctype html><script>
          const bodies = [new Blob(['blob']), new Blob([]), new File(['f'], 'f.txt'),
                          (() => { const d = new FormData(); d.append('b', new Blob(['x'])); return d; })()];
          const heads = [{}, {'Vask-Invoke-Key': 'wrong-key-from-frame', 'Vask-Callback': '1',
                              'Vask-Error': '2', 'Content-Type': 'application/json'}];
          for (const body of bodies) for (const headers of heads)
            fetch('ipc://localhost/greet', {method: 'POST', body, headers}).catch(() => {});
          top.postMessage('frame posted', '*');
        </script>"""
        src = self.server.add("/frame.html", frame)
        _, got = self.run_page(SETTLE + """
          const bodies = () => [new Blob(['blob']), new Blob([]), new File(['f'], 'f.txt'),
                                (() => { const d = new FormData(); d.append('b', new Blob(['x'])); return d; })()];
          const answers = [];
          for (const body of bodies()) {
            // Without a key: refused before the body is touched.
            const r = await fetch('ipc://localhost/greet', {method: 'POST', body});
            answers.push([r.status, await r.text()]);
            // With a wrong key: dropped unanswered, body unread.
            fetch('ipc://localhost/greet', {method: 'POST', body, headers: {
                'Vask-Invoke-Key': 'wrong-key-from-page', 'Vask-Callback': '1', 'Vask-Error': '2',
                'Content-Type': 'application/json'}}).catch(() => {});
          }
          await new Promise((resolve) => {
            window.addEventListener('message', (e) => e.data === 'frame posted' && resolve());
            const f = document.createElement('iframe');
            f.src = SRC;
            document.body.appendChild(f);
          });
          const after = await settle(window.__VASK_BRIDGE__.invoke('greet'));
          return {answers, after};
        """.replace("SRC", json.dumps(src)))
        self.assertNotIn("pageError", got)
        self.assertEqual(got["answers"], [[500, "missing Vask-Invoke-Key header"]] * 4)
        self.assertEqual(got["after"], {"err": "Command greet not allowed by ACL"})
        self.assertIsNone(self.clients[0].returncode)

    def test_drag_region_press_selects_nothing_and_stops_later_listeners(self):
        html = """
          <style>body { margin: 0; font: 40px sans-serif; } div { height: 50vh; overflow: hidden; }</style>
          <div id="plain">plain text that a press selects plain text that a press selects</div>
          <div id="region" data-vask-drag-region="deep">region text region text region text</div>
        """
        url = self.server.add("/", page(self.server, "drag", """
          const later = [];
          document.addEventListener('mousedown', (e) => later.push(e.target.id));
          window.addEventListener('mousedown', (e) => later.push('window:' + e.target.id));
          let selectStarts = 0;
          document.addEventListener('selectstart', () => { selectStarts++; });
          const ups = [];
          await new Promise((resolve) => {
            document.addEventListener('mouseup', (e) => {
              ups.push({target: e.target.id, detail: e.detail, selectStarts,
                        selection: String(window.getSelection())});
              selectStarts = 0;
              if (ups.length === 4) resolve();
            });
            vaskReport('ready', {plain: document.getElementById('plain').getBoundingClientRect().top,
                                 region: document.getElementById('region').getBoundingClientRect().top,
                                 height: window.innerHeight});
          });
          return {later, ups};
        """, html=html))
        client = self.start_client(url=url)
        ready = self.server.wait_for_report("ready", timeout=60)
        window = self.client_window()
        window.activate()
        area = window.client_area()
        # The page fills the window below the menu bar: its top is area.height - innerHeight.
        top = area.y + area.height - ready["height"]

        def at(div, x):
            return area.x + x, top + ready[div] + ready["height"] // 8

        # Each sequence at its own place, so that it counts its clicks afresh however soon it
        # follows the one before.
        for div, x, clicks in (("plain", 60, 1), ("region", 60, 1), ("region", 300, 2)):
            self.display.click(*at(div, x), 1, count=clicks)
        got = self.server.wait_for_report("drag", timeout=30)
        self.assertNotIn("pageError", got)
        # Listeners added after the drag-region script never see a press on the region.
        self.assertEqual(got["later"], ["plain", "window:plain"])
        ups = [(u["target"], u["detail"]) for u in got["ups"]]
        self.assertEqual(ups, [("plain", 1), ("region", 1), ("region", 1), ("region", 2)])
        self.assertGreater(got["ups"][0]["selectStarts"], 0, "a press on text starts a selection")
        for up in got["ups"][1:]:
            self.assertEqual((up["selectStarts"], up["selection"]), (0, ""),
                             "a press on a drag region starts no selection")
        # Both window commands were refused: the window neither moved nor maximised.
        self.assertEqual(window.client_area(), area)
        self.assertNotIn("_NET_WM_STATE_MAXIMIZED_VERT", window.net_wm_state())


if __name__ == "__main__":
    harness.main()
