# SPDX-License-Identifier: MIT
"""The web view of the real client: website data, new windows, downloads, dragged files, crashes
of the web process, extra mouse buttons, script dialogs, automation and the sandbox."""
# ctest-timeout: 600

import glob
import json
import os
import re
import secrets
import shutil
import signal
import stat
import subprocess
import sys
import tempfile
import threading
import time
import unittest
import urllib.error
import urllib.request
from pathlib import Path

import harness

IDENTIFIER = "app.vask.OpsDesktop"
HERE = Path(__file__).resolve().parent


# Every page says whether it has the keyboard focus, at load and when it gets it: a key sent
# while the window is taking the focus can reach the engine before the focus does.
FOCUS_REPORT = ("<script>function vaskFocus() { vaskReport('page-focus', document.hasFocus()); }"
                "addEventListener('focus', vaskFocus); addEventListener('load', vaskFocus);"
                "</script>")


def page(server: harness.ProbeServer, body: str, head: str = "") -> str:
    return (f"<!doctype html><html><head><meta charset='utf-8'>{head}{server.report_script()}"
            f"{FOCUS_REPORT}<style>html,body{{margin:0;padding:0}}</style></head>"
            f"<body>{body}</body></html>")


# Fills the view with n equal horizontal bands; reports the view's size so the test can find
# them on screen.
BANDS_STYLE = ("<style>.band{position:fixed;left:0;width:100vw;display:block;"
               "font:20px sans-serif}</style>")


def descendants(pid: int) -> list[int]:
    parents: dict[int, int] = {}
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            with open(f"/proc/{entry}/stat") as stat:
                fields = stat.read().rsplit(")", 1)[1].split()
            parents[int(entry)] = int(fields[1])
        except (OSError, IndexError, ValueError):
            continue
    found, frontier = [], [pid]
    while frontier:
        current = frontier.pop()
        for child, parent in parents.items():
            if parent == current:
                found.append(child)
                frontier.append(child)
    return found


def web_processes(client: harness.Client) -> list[int]:
    result = []
    for pid in descendants(client.pid):
        try:
            exe = os.path.basename(os.readlink(f"/proc/{pid}/exe"))
        except OSError:
            continue
        if exe == "WebKitWebProcess":
            result.append(pid)
    return result


class WebViewTestCase(harness.ClientTestCase):

    def start(self, url: str, **options) -> harness.Client:
        client = self.start_client(url=url, **options)
        self.window = client.wait_window(30)
        self.make_active()
        return client

    def make_active(self) -> None:
        """Activates the client's window: a click on an inactive window only activates it."""
        if self.display.active_window() != self.window:
            self.window.activate()
        harness.poll(lambda: self.display.active_window() == self.window, harness.scaled(10),
                     "the client's window to be active")

    def view_origin(self, inner: dict) -> tuple[int, int]:
        """Screen position of the page's (0, 0): the view sits at the bottom of the client area,
        under whatever the window puts above it (the menu bar)."""
        area = self.window.client_area()
        return area.x + (area.width - inner["w"]), area.y + (area.height - inner["h"])

    def click_page(self, inner: dict, x: float, y: float, button: int = 1) -> None:
        ox, oy = self.view_origin(inner)
        self.display.click(ox + x, oy + y, button)

    def quiet_reports(self, name: str, count: int, timeout: float = 20) -> None:
        """Waits for count further reports named name (the page is still there and running)."""
        seen = len([r for r in self.server.reports if r["name"] == name])
        self.server.wait_for_report(name, timeout, index=seen + count - 1)


INNER = "{w: innerWidth, h: innerHeight}"


class WebsiteDataTest(WebViewTestCase):
    """A Max-Age cookie and local storage survive closing, Quit and SIGTERM; a fresh data
    directory has neither."""

    def setUp(self):
        super().setUp()
        self.server.add("/data", page(self.server, """<script>
          var run = new URLSearchParams(location.search).get('run');
          var seen = {cookie: document.cookie, local: localStorage.getItem('kept')};
          document.cookie = 'kept=yes; Max-Age=86400; path=/';
          localStorage.setItem('kept', 'yes');
          vaskReport('seen' + run, seen);
        </script>"""))

    def run_once(self, run: int) -> tuple[harness.Client, dict]:
        client = self.start(self.server.url(f"/data?run={run}"))
        return client, self.server.wait_for_report(f"seen{run}", 30)

    def test_cookie_and_local_storage_persist(self):
        client, seen = self.run_once(1)
        self.assertEqual(seen, {"cookie": "", "local": None})
        self.window.close()
        self.assertEqual(client.wait_exit(30), 0)

        endings = [("quit", lambda c: self.window.key("ctrl+q")),
                   ("SIGTERM", lambda c: os.kill(c.pid, signal.SIGTERM)),
                   ("close", lambda c: self.window.close())]
        for run, (how, end) in enumerate(endings, start=2):
            with self.subTest(after=how):
                client, seen = self.run_once(run)
                self.assertEqual(seen, {"cookie": "kept=yes", "local": "yes"})
                end(client)
                status = client.wait_exit(30)
                if how != "SIGTERM":
                    self.assertEqual(status, 0)

        data = self.dirs.data / IDENTIFIER
        self.assertTrue(data.is_dir(), "website data lives under $XDG_DATA_HOME/<identifier>")
        # The engine's processes may still be writing there for a moment after the client ended.
        harness.poll(lambda: removed(data), harness.scaled(20), f"{data} to be removed")
        shutil.rmtree(self.dirs.cache / IDENTIFIER, ignore_errors=True)
        client, seen = self.run_once(9)
        self.assertEqual(seen, {"cookie": "", "local": None})


def removed(tree: Path) -> bool:
    """Removes a directory tree; False when something under it changed on the way."""
    try:
        shutil.rmtree(tree)
    except FileNotFoundError:
        return not tree.exists()
    except OSError:  # "Directory not empty": a file appeared while the tree was removed
        return False
    return True


class NewWindowTest(WebViewTestCase):
    """target=_blank and window.open open nothing; a link to another origin replaces the page."""

    def test_one_window_only(self):
        other = self.server.url("/other").replace("127.0.0.1", "localhost")
        self.server.add("/other", self.server.probe_page("other", "location.href"))
        self.server.add("/start", page(self.server, f"""
          <a class=band id=blank style="top:0;height:33vh" href="/blank-target" target="_blank"
             onclick="vaskReport('clicked', 'blank')">new window link</a>
          <button class=band style="top:33vh;height:33vh"
             onclick="vaskReport('clicked', 'open'); vaskReport('opened',
                      String(window.open('/open-target')))">window.open</button>
          <a class=band style="top:66vh;height:34vh" href="{other}">other origin</a>
          <script>vaskReport('start', {INNER});</script>""", BANDS_STYLE))
        client = self.start(self.server.url("/start"))
        inner = self.server.wait_for_report("start", 30)
        self.click_page(inner, inner["w"] / 2, inner["h"] * 0.15)
        self.assertEqual(self.server.wait_for_report("clicked", 20, 0), "blank")
        self.click_page(inner, inner["w"] / 2, inner["h"] * 0.5)
        self.assertEqual(self.server.wait_for_report("clicked", 20, 1), "open")
        self.assertEqual(self.server.wait_for_report("opened", 20), "null")
        self.click_page(inner, inner["w"] / 2, inner["h"] * 0.85)
        self.assertEqual(self.server.wait_for_report("other", 20), other)

        paths = [r.path for r in self.server.requests]
        self.assertNotIn("/blank-target", paths)
        self.assertNotIn("/open-target", paths)
        self.assertEqual(len(client.windows()), 1)
        self.assertEqual(len(self.display.managed_windows()), 1)


class DownloadTest(WebViewTestCase):
    """Attachments, octet streams and <a download> never write a file; what the engine cannot
    show leaves the page where it was."""

    def files_with(self, marker: str, roots: list[Path], since: float,
                   read: bool = True) -> list[str]:
        """Regular files changed since `since` whose name (or, with read, content) has marker."""
        hits = []
        for root in roots:
            for folder, _, files in os.walk(root):
                for name in files:
                    path = Path(folder) / name
                    try:
                        info = path.lstat()
                        if not stat.S_ISREG(info.st_mode) or info.st_mtime < since - 1:
                            continue
                        if marker in name or (read and info.st_size < 4 << 20
                                              and marker.encode() in path.read_bytes()):
                            hits.append(str(path))
                    except OSError:
                        continue
        return hits

    def test_nothing_is_downloaded(self):
        started = time.time()
        marker = "vaskdl" + secrets.token_hex(6)
        body = f"{marker} payload".encode()
        self.server.add("/octet", body, content_type="application/octet-stream")
        self.server.add("/attach-bin", body, content_type="application/x-unknown-kind",
                        headers={"Content-Disposition": f'attachment; filename="{marker}.bin"'})
        self.server.add("/blob-source", body, content_type="text/plain")
        self.server.add("/attach-html", self.server.probe_page("attach-shown") + f"<!-- {marker} -->",
                        headers={"Content-Disposition": f'attachment; filename="{marker}.html"'})
        self.server.add("/start", page(self.server, f"""<p>start</p>
          <input id=step autofocus
                 onkeydown="if (event.key === 'Enter') {{ go(this.value); this.value = ''; }}">
          <script>
          var step = 0;
          setInterval(function () {{ vaskReport('alive', step); }}, 100);
          window.go = function (what) {{
            step = what;
            if (what === 'octet') location.href = '/octet';
            if (what === 'attach-bin') location.href = '/attach-bin';
            if (what === 'a-download') {{
              var a = document.createElement('a');
              a.href = '/octet'; a.download = '{marker}.dl'; document.body.appendChild(a); a.click();
            }}
            if (what === 'blob') {{
              var a = document.createElement('a');
              a.href = URL.createObjectURL(new Blob(['{marker}']));
              a.download = '{marker}.blob'; document.body.appendChild(a); a.click();
            }}
            if (what === 'attach-html') location.href = '/attach-html';
          }};
          vaskReport('start', location.href);
        </script>"""))
        client = self.start(self.server.url("/start"))
        self.server.wait_for_report("start", 30)
        for step, path in (("octet", "/octet"), ("attach-bin", "/attach-bin"),
                           ("a-download", None), ("blob", None)):
            with self.subTest(step=step):
                before = len(self.server.requests)
                self.drive(step)
                if path:
                    self.server.wait_for_request(
                        lambda r, p=path: r.path == p and self.server.requests.index(r) >= before,
                        20, f"the request for {path}")
                # The hosted page is still there and running afterwards.
                self.quiet_reports("alive", 8)
                alive = [r["data"] for r in list(self.server.reports) if r["name"] == "alive"]
                self.assertEqual(alive[-1], step)
        self.drive("attach-html")
        self.server.wait_for_report("attach-shown", 20)
        self.assertEqual(len(client.windows()), 1)
        self.assertEqual(self.files_with(marker, [self.dirs.home, self.dirs.runtime], started), [])
        # The temporary directory is shared with other programs: names only.
        self.assertEqual(self.files_with(marker, [Path(tempfile.gettempdir())], started,
                                         read=False), [])

    def drive(self, step: str) -> None:
        """Types the step into the page's focused input; Enter makes the page take it."""
        self.window.activate()

        def focused():
            reports = [r["data"] for r in list(self.server.reports) if r["name"] == "page-focus"]
            return reports and reports[-1] is True

        harness.poll(focused, harness.scaled(10), "the page to have the keyboard focus")
        self.window.type_text(step)
        self.window.key("Return")


class DragTest(WebViewTestCase):
    """With another program's window: a file dragged in from it is taken by the shell (the page
    sees nothing, the view stays), a drag inside the page still works, and the click that
    activates the client's window does not reach the page."""

    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        cls.tools = Path(tempfile.mkdtemp(prefix="vask-drag-"))
        cls.source = cls.tools / "drag-source"
        flags = subprocess.run(["pkg-config", "--cflags", "--libs", "gtk+-3.0"],
                               capture_output=True, text=True)
        if flags.returncode != 0 or shutil.which("cc") is None:
            raise AssertionError("no C compiler or GTK development files for the drag source")
        subprocess.run(["cc", str(HERE / "web_view_drag_source.c"), "-o", str(cls.source),
                        *flags.stdout.split()], check=True, timeout=120)

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.tools, ignore_errors=True)
        super().tearDownClass()

    def start_source(self, path: Path) -> harness.Window:
        """The other program's window, offering path for dragging."""
        source = subprocess.Popen([str(self.source), str(path)], env={
            **os.environ, **self.display.env(), **self.dirs.env(),
            "DBUS_SESSION_BUS_ADDRESS": self.dirs.unreachable_bus()},
            stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, start_new_session=True)
        self.addCleanup(source.stdout.close)
        self.addCleanup(source.wait, harness.scaled(10))
        self.addCleanup(source.kill)
        self.assertEqual(source.stdout.readline().strip(), b"ready")
        window = self.display.wait_window(lambda w: w.net_wm_name() == "drag source",
                                          harness.scaled(20))
        if self.display.server == "wayland":
            # sway centres it over the client's window; the drags start from the corner.
            window.move_to(0, 0)
        return window

    def drag(self, start: tuple[int, int], end: tuple[int, int]) -> None:
        self.display.pointer_move(*start)
        self.display.button(1, down=True)
        steps = 12
        for i in range(1, steps + 1):
            x = start[0] + (end[0] - start[0]) * i // steps
            y = start[1] + (end[1] - start[1]) * i // steps
            self.display.pointer_move(x, y)
            time.sleep(0.05)  # pointer motion pacing for the drag protocol, not a wait
        self.display.button(1, down=False)

    @harness.known_failure_with("gtk4", "an outside drop gives the page no drag events and "
                                "swallows the next click", server="wayland")
    def test_outside_file_is_taken_by_the_shell(self):
        dropped = self.dirs.root / "dropped.txt"
        dropped.write_text("dropped file\n")
        self.server.add("/start", page(self.server, """<p style="height:100vh">drop here</p>
          <script>
            ['dragenter', 'dragover', 'drop', 'dragleave'].forEach(function (type) {
              document.addEventListener(type, function (e) { vaskReport('page-drag', type); });
            });
            addEventListener('mouseup', function () { vaskReport('mouseup', location.href); });
            vaskReport('start', %s);
          </script>""" % INNER))
        client = self.start(self.server.url("/start"))
        inner = self.server.wait_for_report("start", 30)
        src = self.start_source(dropped).client_area()
        ox, oy = self.view_origin(inner)
        self.drag((src.x + src.width // 2, src.y + src.height // 2),
                  (ox + inner["w"] // 2, oy + inner["h"] // 2))
        # The release after the drop is the page's next event; by then any drag event it was
        # given has been reported before it. (A click on the inactive window would only
        # activate it.)
        self.make_active()
        self.click_page(inner, inner["w"] / 2, inner["h"] / 2)
        self.assertEqual(self.server.wait_for_report("mouseup", 20), self.server.url("/start"))
        self.assertEqual([r["data"] for r in self.server.reports if r["name"] == "page-drag"], [])
        self.assertNotIn("file://", str([r.path for r in self.server.requests]))
        self.assertEqual(len(client.windows()), 1)

    def test_in_page_drag_still_works(self):
        self.server.add("/start", page(self.server, """
          <div id=from draggable=true style="position:fixed;left:0;top:0;width:50vw;height:100vh;
               background:#8c8" ondragstart="event.dataTransfer.setData('text/plain','moved')">
            drag</div>
          <div id=to style="position:fixed;left:50vw;top:0;width:50vw;height:100vh;background:#88c"
               ondragover="event.preventDefault()"
               ondrop="event.preventDefault();
                       vaskReport('in-page-drop', event.dataTransfer.getData('text/plain'))">
            drop</div>
          <script>vaskReport('start', %s);</script>""" % INNER))
        self.start(self.server.url("/start"))
        inner = self.server.wait_for_report("start", 30)
        ox, oy = self.view_origin(inner)
        self.drag((ox + inner["w"] // 4, oy + inner["h"] // 2),
                  (ox + inner["w"] * 3 // 4, oy + inner["h"] // 2))
        self.assertEqual(self.server.wait_for_report("in-page-drop", 20), "moved")


    @harness.known_failure_on("gnome", "mutter gives the window the keyboard focus before it "
                              "delivers the click, so the client takes the click for one in an "
                              "active window and passes it to the page")
    def test_click_that_activates_the_window_does_not_reach_the_page(self):
        self.server.add("/start", page(self.server, """
          <button style="position:fixed;inset:0;width:100vw;height:100vh"
                  onmousedown="vaskReport('press', 1)" onclick="vaskReport('click', 1)">press
          </button><script>vaskReport('start', %s);</script>""" % INNER))
        client = self.start(self.server.url("/start"))
        inner = self.server.wait_for_report("start", 30)
        other = self.start_source(self.dirs.root / "unused")
        other.activate()
        harness.poll(lambda: self.display.active_window() == other, harness.scaled(10),
                     "the other program's window to be active")
        self.click_page(inner, inner["w"] * 3 / 4, inner["h"] * 3 / 4)
        harness.poll(lambda: self.display.active_window() == self.window, harness.scaled(10),
                     "the client's window to become active")
        # A second click reaches the page; the first, had it got through, was reported before.
        self.click_page(inner, inner["w"] * 3 / 4, inner["h"] * 3 / 4)
        self.server.wait_for_report("click", 20)
        self.assertEqual(len([r for r in self.server.reports if r["name"] == "press"]), 1)
        self.assertEqual(len([r for r in self.server.reports if r["name"] == "click"]), 1)
        self.assertIsNone(client.returncode)


class CrashTest(WebViewTestCase):

    def test_killed_web_process_reloads_the_page(self):
        self.server.add("/start", self.server.probe_page("load", "performance.now()"))
        client = self.start(self.server.url("/start"))
        self.server.wait_for_report("load", 30, 0)
        for round_ in range(1, 4):
            with self.subTest(kill=round_):
                processes = harness.poll(lambda: web_processes(client), harness.scaled(20),
                                         "a web process of the client")
                killed = time.monotonic()
                for pid in processes:
                    os.kill(pid, signal.SIGKILL)
                self.server.wait_for_report("load", 30, round_)
                print(f"reloaded {1000 * (time.monotonic() - killed):.0f} ms after the kill",
                      file=sys.stderr)
        self.assertIsNone(client.returncode)
        self.assertEqual(len(client.windows()), 1)


class FileChooserTest(WebViewTestCase):
    """A file input opens the system's chooser as a window of its own over the client's."""

    def test_file_input_opens_the_chooser_and_escape_closes_it(self):
        self.server.add("/start", page(self.server, """
          <input id=file type=file style="position:fixed;inset:0;width:100vw;height:100vh"
                 oncancel="vaskReport('file', 'cancel')">
          <script>vaskReport('start', %s);</script>""" % INNER))
        client = self.start(self.server.url("/start"))
        inner = self.server.wait_for_report("start", 30)
        self.click_page(inner, inner["w"] / 2, inner["h"] / 2)
        # The title is the client's own text, in the user's language.
        title = "Datei auswählen" if harness.LOCALE.startswith("de_") else "Choose File"
        dialog = self.display.wait_window(lambda w: w.net_wm_name() == title,
                                          harness.scaled(20), f"the file chooser ({title!r})")
        self.assertEqual(self.display.client_windows(client.pid), [self.window, dialog])
        dialog.key("Escape")
        harness.poll(lambda: dialog not in self.display.managed_windows(), harness.scaled(10),
                     "the file chooser to close")
        self.assertEqual(self.server.wait_for_report("file", 20), "cancel")
        self.assertIsNone(client.returncode)


class MouseButtonTest(WebViewTestCase):
    """Button 8 goes back unless the page prevents it (it sees a mouseup with button 3)."""

    def setUp(self):
        super().setUp()
        # pageshow: coming back may restore the page from the back-forward cache.
        self.server.add("/first", page(self.server, """<p>first</p><script>
          addEventListener('pageshow', function () { vaskReport('first', location.href); });
          if (!sessionStorage.getItem('went')) {
            sessionStorage.setItem('went', '1');
            addEventListener('load', function () {
              setTimeout(function () { location.href = '/second' + location.search; }, 50);
            });
          }</script>"""))
        self.server.add("/second", page(self.server, """<p style="height:100vh">second</p>
          <script>
            var prevent = location.search.indexOf('prevent') >= 0;
            addEventListener('mouseup', function (e) {
              if (prevent) e.preventDefault();
              vaskReport('mouseup', {button: e.button, prevented: e.defaultPrevented,
                                     x: e.clientX, y: e.clientY});
            });
            setInterval(function () { vaskReport('alive', 1); }, 100);
            vaskReport('second', %s);
          </script>""" % INNER))

    def press_back(self) -> dict:
        inner = self.server.wait_for_report("second", 30)
        self.click_page(inner, 100, 120, button=8)
        return self.server.wait_for_report("mouseup", 20)

    @harness.known_failure_with("gtk4", "the page reads clientY 119 from a MouseEvent made "
                                "with 120, and from the engine's own click at 120")
    def test_back_when_not_prevented(self):
        self.start(self.server.url("/first"))
        event = self.press_back()
        self.assertEqual(event["button"], 3)
        self.assertFalse(event["prevented"])
        self.assertEqual((round(event["x"]), round(event["y"])), (100, 120))
        self.assertEqual(self.server.wait_for_report("first", 20, 1), self.server.url("/first"))

    def test_nothing_when_prevented(self):
        self.start(self.server.url("/first?prevent"))
        event = self.press_back()
        self.assertEqual(event["button"], 3)
        self.assertTrue(event["prevented"])
        self.quiet_reports("alive", 8)
        self.assertEqual(len([r for r in self.server.reports if r["name"] == "first"]), 1)


class HistoryKeyTest(WebViewTestCase):
    """Alt+Left goes back and Alt+Right forward, after the page: a page that consumes the key
    keeps it."""

    def setUp(self):
        super().setUp()
        # pageshow: coming back may restore the page from the back-forward cache.
        self.server.add("/one", page(self.server, """<p>one</p><script>
          addEventListener('pageshow', function () { vaskReport('shown', 'one'); });
          if (!sessionStorage.getItem('went')) {
            sessionStorage.setItem('went', '1');
            addEventListener('load', function () {
              setTimeout(function () { location.href = '/two'; }, 50);
            });
          }</script>"""))
        self.server.add("/two", page(self.server, """<p>two</p><script>
          addEventListener('pageshow', function () { vaskReport('shown', 'two'); });
          addEventListener('keydown', function (e) {
            if (e.key == 'p') sessionStorage.setItem('prevent', '1');
            if (e.altKey && sessionStorage.getItem('prevent')) e.preventDefault();
            vaskReport('key', {key: e.key, prevented: e.defaultPrevented});
          });</script>"""))

    def shown(self) -> list[str]:
        return [r["data"] for r in list(self.server.reports) if r["name"] == "shown"]

    def test_alt_left_and_alt_right(self):
        self.start(self.server.url("/one"))
        harness.poll(lambda: self.shown() == ["one", "two"], harness.scaled(30), "one, then two")
        self.window.key("alt+Left")
        harness.poll(lambda: self.shown()[2:] == ["one"], harness.scaled(20), "back to one")
        self.window.key("alt+Right")
        harness.poll(lambda: self.shown()[3:] == ["two"], harness.scaled(20), "forward to two")

        keys = lambda: [r["data"] for r in list(self.server.reports) if r["name"] == "key"]
        self.window.key("p")
        harness.poll(lambda: any(k["key"] == "p" for k in keys()), harness.scaled(20),
                     "the page to see p")
        self.window.key("alt+Left")
        harness.poll(lambda: any(k["key"] == "ArrowLeft" and k["prevented"] for k in keys()),
                     harness.scaled(20), "the page to consume Alt+Left")
        # The next page shown comes from the reload: the consumed key went nowhere.
        self.window.key("F5")
        harness.poll(lambda: len(self.shown()) > 4, harness.scaled(20), "the reloaded page")
        self.assertEqual(self.shown()[4:], ["two"])


class TabWrapTest(WebViewTestCase):
    """When the page's Tab order runs off either end it starts again at the other: the focus
    lands on the page's first (or last) element, not on nothing."""

    def test_tab_and_shift_tab_wrap_inside_the_page(self):
        self.server.add("/start", page(self.server, """
          <input id=a><a id=link href="#x">link</a><input id=b disabled><input id=c>
          <script>
            document.addEventListener('focusin', function (e) {
              vaskReport('focus', e.target.id);
            });
            document.getElementById('c').focus();
          </script>"""))
        self.start(self.server.url("/start"))
        self.assertEqual(self.server.wait_for_report("focus", 30), "c")
        steps = [("Tab", "a"), ("shift+Tab", "c"), ("Tab", "a"), ("Tab", "link"),
                 ("shift+Tab", "a"), ("shift+Tab", "c")]
        for index, (key, expected) in enumerate(steps, start=1):
            with self.subTest(key=key, expected=expected):
                self.window.key(key)
                self.assertEqual(self.server.wait_for_report("focus", 20, index), expected)


GREEN = (0, 200, 0)


class ScriptDialogTest(WebViewTestCase):
    """alert, confirm and prompt show the client's own dialog, modal to the window, and wait
    for the user; closing the window does not put the page's before-unload question."""

    STEPS = """
      var steps = [
        function () { return confirm('Delete the host?'); },
        function () { return confirm('Delete the host?'); },
        function () { return prompt('Host name', 'old-name'); },
        function () { return alert('Deleted'); },
      ];
      window.onbeforeunload = function (e) { e.preventDefault(); e.returnValue = 'stay'; };
      // Each step waits for the test's go-ahead, so every dialog opens on a settled screen.
      async function run() {
        for (var i = 0; i < steps.length; i++) {
          await fetch('/gate?' + i, {cache: 'no-store'});
          var t0 = performance.now();
          var answer = steps[i]();
          await vaskReport('answer' + i, {answer: answer === undefined ? 'undefined' : answer,
                                          ms: performance.now() - t0});
        }
      }
      run();
    """

    def setUp(self):
        super().setUp()
        self.gates = [threading.Event() for _ in range(4)]

        def gate(request):
            self.gates[int(request.path.split("?", 1)[1])].wait(harness.scaled(60))
            return harness.Page(b"{}", "application/json")

        self.server.add("/gate", gate)
        self.server.add("/start", page(
            self.server, "<script>" + self.STEPS + "vaskReport('inner', " + INNER + ");</script>",
            "<style>html,body{background:rgb(0,200,0);height:100%}</style>"))

    def centre(self) -> tuple[int, int]:
        area = self.window.client_area()
        ox, oy = self.view_origin(self.inner)
        return ox + self.inner["w"] // 2, oy + self.inner["h"] // 2

    def answer(self, step: int, *keys: str, text: str | None = None):
        """Lets the page open its next dialog, waits until it covers the page, answers it with
        the keyboard and returns what the page got."""
        x, y = self.centre()
        harness.poll(lambda: self.display.pixel(x, y) == GREEN, harness.scaled(20),
                     "the page without a dialog")
        self.gates[step].set()
        harness.poll(lambda: self.display.pixel(x, y) != GREEN, harness.scaled(20),
                     f"dialog {step} over the page")
        if text is not None:
            self.display.key("ctrl+a")
            self.display.type_text(text)
        self.display.key(*keys)
        return self.server.wait_for_report(f"answer{step}", 20)

    def test_the_user_answers_each_dialog(self):
        client = self.start(self.server.url("/start"))
        self.inner = self.server.wait_for_report("inner", 30)
        accepted = self.answer(0, "Return")
        self.assertIs(accepted["answer"], True)
        self.assertGreater(accepted["ms"], 0)
        self.assertIs(self.answer(1, "Escape")["answer"], False)
        self.assertEqual(self.answer(2, "Return", text="db-02")["answer"], "db-02")
        self.assertEqual(self.answer(3, "Return")["answer"], "undefined")
        # Each dialog went with its answer.
        self.assertEqual(self.display.managed_windows(), [self.window])
        # The page asks before it is left; closing the window does not ask.
        self.window.close()
        self.assertEqual(client.wait_exit(30), 0)


class LanguageTest(WebViewTestCase):
    """The engine speaks the user's languages, as BCP 47 tags from the locale (the page's
    navigator.languages only the first); a locale that names no language gives en-US."""

    def test_language_follows_the_locale(self):
        self.server.add("/start", self.server.probe_page("language", """{
            language: navigator.language, languages: navigator.languages,
            date: new Intl.DateTimeFormat(navigator.language).format(new Date(2024, 0, 15))}"""))
        cases = [({"LANG": "C.UTF-8"}, "en-US", "1/15/2024", "en-US"),
                 ({"LANG": "POSIX"}, "en-US", "1/15/2024", "en-US"),
                 ({"LANG": "de_DE.UTF-8"}, "de-DE", "15.1.2024", "de-DE,de;q=0.90"),
                 ({"LANG": "C.UTF-8", "LC_ALL": "fr_CA.UTF-8"}, "fr-CA", "2024-01-15",
                  "fr-CA,fr;q=0.90")]
        for env, language, date, accept in cases:
            with self.subTest(**env):
                seen = len(self.server.reports)
                client = self.start_client(url=self.server.url("/start"), env=env)
                report = self.server.wait_for_report("language", 30,
                                                     index=len([r for r in self.server.reports[:seen]
                                                                if r["name"] == "language"]))
                self.assertEqual(report["language"], language)
                # The engine lists only the first tag to the page; the header has them all.
                self.assertEqual(report["languages"], [language])
                self.assertEqual(report["date"], date)
                request = [r for r in self.server.requests if r.path == "/start"][-1]
                self.assertEqual(request.headers.get("Accept-Language"), accept)
                client.stop()


class UnshownSchemeTest(WebViewTestCase):
    """A link or a navigation to a scheme the web view cannot show leaves the page as it is."""

    def test_mailto_tel_and_unknown_schemes_leave_the_page(self):
        self.server.add("/start", page(self.server, """
          <a id=mail href="mailto:ops@example.org">mail</a>
          <a id=tel href="tel:+4930123456">call</a>
          <a id=odd href="x-vask-unknown:thing">odd</a>
          <script>
            var token = Math.random();
            var targets = ['mail', 'tel', 'odd', 'location'];
            var i = 0;
            function next() {
              if (i > 0) vaskReport('still', {token: token, after: targets[i - 1]});
              if (i == targets.length) return;
              var target = targets[i++];
              if (target == 'location') location.href = 'sms:+4930123456';
              else document.getElementById(target).click();
              setTimeout(next, 500);
            }
            vaskReport('loaded', token).then(next);
          </script>"""))
        self.start(self.server.url("/start"))
        token = self.server.wait_for_report("loaded", 30)
        for index, target in enumerate(["mail", "tel", "odd", "location"]):
            with self.subTest(target=target):
                self.assertEqual(self.server.wait_for_report("still", 20, index),
                                 {"token": token, "after": target})
        self.assertEqual(len([r for r in self.server.reports if r["name"] == "loaded"]), 1)


class SandboxTest(WebViewTestCase):

    @harness.skip_unless_sandbox
    def test_web_process_runs_in_the_sandbox(self):
        self.server.add("/start", self.server.probe_page("start"))
        client = self.start(self.server.url("/start"))
        self.server.wait_for_report("start", 30)
        processes = web_processes(client)
        self.assertTrue(processes)
        own = os.readlink(f"/proc/{client.pid}/ns/mnt")
        for pid in processes:
            with self.subTest(pid=pid):
                self.assertNotEqual(os.readlink(f"/proc/{pid}/ns/mnt"), own,
                                    "the web process shares the client's mount namespace")
                with open(f"/proc/{pid}/status") as status:
                    fields = dict(line.split(":", 1) for line in status if ":" in line)
                self.assertEqual(fields["NoNewPrivs"].strip(), "1")


class CpuPaintingTest(WebViewTestCase):
    """Without a GPU the engine paints on the CPU: the client's own process never loads a GL
    driver (a software one costs start-up time and memory), and pages keep WebGL."""

    def test_no_gl_driver_in_the_client_and_webgl_still_draws(self):
        if glob.glob("/dev/dri/renderD*"):
            self.skipTest("this machine has a GPU render node")
        self.server.add("/start", page(self.server, """<script>
          var gl = document.createElement('canvas').getContext('webgl');
          var pixel = null;
          if (gl) {
            gl.clearColor(1, 0.5, 0, 1);
            gl.clear(gl.COLOR_BUFFER_BIT);
            var bytes = new Uint8Array(4);
            gl.readPixels(0, 0, 1, 1, gl.RGBA, gl.UNSIGNED_BYTE, bytes);
            pixel = Array.from(bytes);
          }
          vaskReport('start', pixel);
        </script>"""))
        client = self.start(self.server.url("/start"))
        self.assertEqual(self.server.wait_for_report("start", 30), [255, 128, 0, 255])
        with open(f"/proc/{client.pid}/maps") as maps:
            drivers = sorted({line.split()[-1] for line in maps
                              if re.search(r"/dri/|_dri\.so|libLLVM|libEGL_mesa", line)})
        self.assertEqual(drivers, [])


class SettingsTest(WebViewTestCase):
    """The document title stays out of the window title, Tab reaches links, media may start
    without a gesture."""

    def test_title_tab_and_autoplay(self):
        self.server.add("/start", page(self.server, """
          <a id=first href="#nowhere">a link</a>
          <script>
            // A tenth of a second of silence as a WAV file.
            function silence() {
              var rate = 8000, n = rate / 10, bytes = new Uint8Array(44 + n), v = new DataView(bytes.buffer);
              var text = function (at, s) { for (var i = 0; i < s.length; i++) bytes[at + i] = s.charCodeAt(i); };
              text(0, 'RIFF'); v.setUint32(4, 36 + n, true); text(8, 'WAVEfmt ');
              v.setUint32(16, 16, true); v.setUint16(20, 1, true); v.setUint16(22, 1, true);
              v.setUint32(24, rate, true); v.setUint32(28, rate, true); v.setUint16(32, 1, true);
              v.setUint16(34, 8, true); text(36, 'data'); v.setUint32(40, n, true);
              bytes.fill(128, 44);
              return URL.createObjectURL(new Blob([bytes], {type: 'audio/wav'}));
            }
            document.addEventListener('focusin', function (e) {
              vaskReport('focus', e.target.id || e.target.tagName);
            });
            new Audio(silence()).play().then(function () { vaskReport('autoplay', 'played'); },
                                             function (e) { vaskReport('autoplay', e.name); });
            vaskReport('start', document.title);
          </script>""", "<title>Page title</title>"))
        self.start(self.server.url("/start"))
        self.assertEqual(self.server.wait_for_report("start", 30), "Page title")
        self.assertEqual(self.server.wait_for_report("autoplay", 20), "played")
        self.window.key("Tab")
        self.assertEqual(self.server.wait_for_report("focus", 20), "first")
        self.assertEqual(self.window.net_wm_name(), "VASK ops")


class AutomationTest(WebViewTestCase):
    """A W3C WebDriver session through WebKitWebDriver drives the client and ends it with 0."""

    def call(self, method: str, path: str, body: object | None = None) -> dict:
        data = json.dumps(body).encode() if body is not None else None
        request = urllib.request.Request(f"http://127.0.0.1:{self.port}{path}", data=data,
                                         method=method,
                                         headers={"Content-Type": "application/json"})
        with urllib.request.urlopen(request, timeout=harness.scaled(60)) as reply:
            return json.loads(reply.read().decode())

    def call_error(self, method: str, path: str, body: object | None = None) -> tuple[int, dict]:
        """The HTTP status and the error object of a command that must fail."""
        try:
            answer = self.call(method, path, body)
        except urllib.error.HTTPError as error:
            return error.code, json.loads(error.read().decode())["value"]
        self.fail(f"{method} {path} succeeded: {answer}")

    def test_webdriver_session(self):
        sid, status_file = self.start_session()
        self.assertEqual(self.call("GET", f"/session/{sid}/url")["value"], "about:blank")
        self.server.add("/driven", page(self.server, "<title>driven page</title><p>hi</p>"))
        self.call("POST", f"/session/{sid}/url", {"url": self.server.url("/driven")})
        self.assertEqual(self.call("GET", f"/session/{sid}/title")["value"], "driven page")
        self.assertEqual(self.call("POST", f"/session/{sid}/execute/sync",
                                   {"script": "return 6 * 7", "args": []})["value"], 42)
        shot = self.call("GET", f"/session/{sid}/screenshot")["value"]
        self.assertTrue(shot.startswith("iVBOR"), "a PNG screenshot")

        # The page's dialogs are the driver's to answer.
        self.server.add("/dialogs", page(self.server, """<script>
          setTimeout(function () {
            var answers = {confirmed: confirm('Delete?')};
            answers.dismissed = confirm('Really?');
            answers.name = prompt('Name', 'old');
            vaskReport('answers', answers);
          }, 100);</script>"""))
        self.call("POST", f"/session/{sid}/url", {"url": self.server.url("/dialogs")})
        self.assertEqual(self.alert_text(sid), "Delete?")
        self.call("POST", f"/session/{sid}/alert/accept", {})
        self.assertEqual(self.alert_text(sid), "Really?")
        self.call("POST", f"/session/{sid}/alert/dismiss", {})
        self.assertEqual(self.alert_text(sid), "Name")
        self.call("POST", f"/session/{sid}/alert/text", {"text": "db-02"})
        self.call("POST", f"/session/{sid}/alert/accept", {})
        self.assertEqual(self.server.wait_for_report("answers", 20),
                         {"confirmed": True, "dismissed": False, "name": "db-02"})
        self.call("DELETE", f"/session/{sid}")
        harness.poll(status_file.exists, harness.scaled(30), "the client to end")
        self.assertEqual(status_file.read_text().strip(), "0")

    def test_new_window_is_refused_and_the_main_window_stays(self):
        sid, status_file = self.start_session()
        main = self.call("GET", f"/session/{sid}/window")["value"]
        for hint in ({}, {"type": "window"}, {"type": "tab"}):
            status, error = self.call_error("POST", f"/session/{sid}/window/new", hint)
            self.assertGreaterEqual(status, 400, hint)
            self.assertIn("error", error, hint)
        self.assertEqual(self.call("GET", f"/session/{sid}/window/handles")["value"], [main])
        self.assertEqual(self.call("GET", f"/session/{sid}/window")["value"], main)
        # The client still runs and its one window still answers.
        self.assertFalse(status_file.exists(), "the client ended")
        self.assertEqual(self.call("POST", f"/session/{sid}/execute/sync",
                                   {"script": "return location.href", "args": []})["value"],
                         "about:blank")
        self.call("DELETE", f"/session/{sid}")
        harness.poll(status_file.exists, harness.scaled(30), "the client to end")
        self.assertEqual(status_file.read_text().strip(), "0")

    def start_session(self) -> tuple[str, Path]:
        """A WebDriver session on a client started by WebKitWebDriver with about:blank as its
        target; also the file where the client's exit status appears."""
        status_file = self.dirs.root / "client-status"
        wrapper = self.dirs.root / "client-under-driver"
        wrapper.write_text("#!/bin/sh\n"
                           f"'{harness.client_path()}' \"$@\"\n"
                           f"echo $? > '{status_file}.tmp'\n"
                           f"mv '{status_file}.tmp' '{status_file}'\n")
        wrapper.chmod(0o755)
        self.port = harness.free_port()
        env = harness.webdriver_env(self.display, self.dirs, "about:blank")
        process = harness.start_webdriver(self.dirs, self.port, env)
        self.addCleanup(harness.end_group, process)
        harness.poll(lambda: self.driver_ready(), harness.scaled(20), "WebKitWebDriver to listen")

        session = self.call("POST", "/session", {"capabilities": {"alwaysMatch": {
            "webkitgtk:browserOptions": {"binary": str(wrapper), "args": []}}}})["value"]
        sid = session["sessionId"]
        self.assertEqual(session["capabilities"]["browserName"], "VASK ops")
        # The driver leaves out a micro version of 0.
        self.assertIn(session["capabilities"]["browserVersion"], ("0.1.0", "0.1"))
        return sid, status_file

    def alert_text(self, sid: str) -> str:
        """The text of the dialog the page shows, once it shows one."""
        def text():
            try:
                return self.call("GET", f"/session/{sid}/alert/text")["value"]
            except urllib.error.HTTPError as error:
                if error.code == 404:  # no such alert (yet)
                    return None
                raise
        return harness.poll(text, harness.scaled(20), "a dialog of the page")

    def driver_ready(self) -> bool:
        try:
            return self.call("GET", "/status")["value"]["ready"]
        except OSError:
            return False


if __name__ == "__main__":
    harness.main()
