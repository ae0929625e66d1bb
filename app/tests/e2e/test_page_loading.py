# SPDX-License-Identifier: MIT
"""Loading the page again: the reload keys, a server that goes away and comes back, a proxy that
answers 502/503/504 while the application behind it is away, a response that is not tried again,
a page whose web process keeps ending, a server that accepts and never answers (the progress line
along the top of the web view), and the client's own page while it waits."""
# ctest-timeout: 600

import json
import os
import re
import signal
import socket
import struct
import subprocess
import sys
import threading
import time
import urllib.error
import urllib.request

import harness


class FlakyServer:
    """A loopback server on a port of its own that can be stopped and started again and, while
    it runs, resets every request, holds every connection without answering, or serves one
    page. Each request to reset, and each connection to hold, is recorded with its time (the
    engine opens a connection ahead of the request, which it sends once its web process runs)."""

    def __init__(self, body: str):
        self.body = body.encode()
        self.arrivals: list[float] = []
        self.held: list[socket.socket] = []
        self.mode = "reset"
        self._cond = threading.Condition()
        self._listener: socket.socket | None = None
        self._thread: threading.Thread | None = None
        self.port = 0

    def start(self, mode: str) -> None:
        listener = socket.socket()
        listener.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
        listener.bind(("127.0.0.1", self.port))
        listener.listen(16)
        self.port = listener.getsockname()[1]
        with self._cond:
            self.mode = mode
            self._listener = listener
        self._thread = threading.Thread(target=self._accept, args=(listener,), daemon=True)
        self._thread.start()

    def stop(self) -> None:
        """Closes the listening socket: new connections are refused."""
        with self._cond:
            listener, self._listener = self._listener, None
        if listener is not None:
            listener.shutdown(socket.SHUT_RDWR)
            listener.close()
        if self._thread is not None:
            self._thread.join(harness.scaled(10))

    def close(self) -> None:
        self.stop()
        self.reset_held()

    @property
    def url(self) -> str:
        return f"http://127.0.0.1:{self.port}/ops"

    def reset_held(self) -> None:
        with self._cond:
            held, self.held = self.held, []
        for connection in held:
            self._reset(connection)

    @staticmethod
    def _reset(connection: socket.socket) -> None:
        # Linger 0: the close sends RST, as a server process that dies does.
        connection.setsockopt(socket.SOL_SOCKET, socket.SO_LINGER, struct.pack("ii", 1, 0))
        connection.close()

    def attempts(self) -> list[float]:
        """When the client tried to load: requests less than half a second apart are one
        attempt (should the engine itself send a request again at once after a reset)."""
        starts: list[float] = []
        for at in self.arrivals:
            if not starts or at - last > 0.5:
                starts.append(at)
            last = at
        return starts

    def wait_attempts(self, count: int, timeout: float) -> list[float]:
        with self._cond:
            if not self._cond.wait_for(lambda: len(self.attempts()) >= count,
                                       harness.scaled(timeout)):
                raise AssertionError(f"{len(self.attempts())} attempt(s) within "
                                     f"{harness.scaled(timeout):.0f} s, expected {count}")
            return self.attempts()

    def _accept(self, listener: socket.socket) -> None:
        while True:
            try:
                connection, _ = listener.accept()
            except OSError:
                return  # stopped
            with self._cond:
                mode = self.mode
                if mode == "hang":
                    self.held.append(connection)
                    self._note()
            if mode == "reset":
                threading.Thread(target=self._reset_request, args=(connection,),
                                 daemon=True).start()
            elif mode == "serve":
                threading.Thread(target=self._serve, args=(connection,), daemon=True).start()

    def _note(self) -> None:
        self.arrivals.append(time.monotonic())
        self._cond.notify_all()

    def _reset_request(self, connection: socket.socket) -> None:
        connection.settimeout(harness.scaled(60))
        try:
            requested = bool(connection.recv(4096))
        except OSError:
            requested = False
        if requested:
            with self._cond:
                self._note()
        self._reset(connection)

    def _serve(self, connection: socket.socket) -> None:
        with connection:
            data = b""
            while b"\r\n\r\n" not in data:
                chunk = connection.recv(4096)
                if not chunk:
                    return
                data += chunk
            connection.sendall(b"HTTP/1.1 200 OK\r\nContent-Type: text/html; charset=utf-8\r\n"
                               b"Cache-Control: no-store\r\nConnection: close\r\n"
                               b"Content-Length: " + str(len(self.body)).encode() + b"\r\n\r\n" +
                               self.body)


def gaps(times: list[float]) -> list[float]:
    return [later - earlier for earlier, later in zip(times, times[1:])]


def assert_growing(case, pauses: list[float]) -> None:
    """The pauses of the outage schedule: about 1 s first, each about twice the one before."""
    print(f"pauses {', '.join(f'{p:.2f}' for p in pauses)} s", file=sys.stderr)
    case.assertGreater(pauses[0], 0.7, pauses)
    for earlier, later in zip(pauses, pauses[1:]):
        case.assertGreater(later, earlier * 1.5, pauses)


class Deploy:
    """A page behind a proxy during a deploy: answered with the given statuses in turn, then
    served. Records when each request for it came."""

    def __init__(self, server: harness.ProbeServer, path: str, statuses: list[int], body: str):
        self.statuses = list(statuses)
        self.arrivals: list[float] = []
        self.body = body.encode()
        self.url = server.add(path, self._answer)

    def _answer(self, request: harness.Request) -> harness.Page:
        self.arrivals.append(time.monotonic())
        if self.statuses:
            status = self.statuses.pop(0)
            return harness.Page(f"<h1>{status} from the proxy</h1>".encode(), status=status)
        return harness.Page(self.body)


def is_progress_colour(rgb: tuple[int, int, int]) -> bool:
    r, g, b = rgb
    return b > 150 and b > r + 60  # the theme's accent blue; the menu bar and page are grey/white


class PageLoadingTestCase(harness.ClientTestCase):

    def start(self, url: str) -> harness.Client:
        client = self.start_client(url=url)
        self.window = client.wait_window(30)
        if self.display.active_window() != self.window:
            self.window.activate()
        harness.poll(lambda: self.display.active_window() == self.window, harness.scaled(10),
                     "the client's window to be active")
        return client

    def top_strip(self) -> list[tuple[int, int, int]]:
        """The colours of a short column at the left of the window's top: the menu bar and the
        first rows of the web view."""
        area = self.window.client_area()
        return self.display.pixels(area.x + 24, area.y, 1, 80)

    def progress_line_shown(self) -> bool:
        return any(is_progress_colour(p) for p in self.top_strip())


RELOAD_PAGE = """<script>
  var n = Number(sessionStorage.getItem('n') || 0) + 1;
  sessionStorage.setItem('n', n);
  document.addEventListener('keydown', function (e) {
    var prevented = false;
    if (e.key == 'p') sessionStorage.setItem('prevent', '1');
    if (e.key == 'F5' && sessionStorage.getItem('prevent')) { e.preventDefault(); prevented = true; }
    vaskReport('key', {key: e.key, prevented: prevented});
  });
  vaskReport('load', n);
</script>"""


class ReloadKeyTest(PageLoadingTestCase):
    """F5 and Ctrl+R load the page again, Shift+F5 and Ctrl+Shift+R from the network; a page that
    consumes the key keeps it."""

    def test_reload_keys(self):
        url = self.server.add("/start", "<!doctype html><meta charset='utf-8'>" +
                              self.server.report_script() + RELOAD_PAGE)
        self.start(url)
        self.assertEqual(self.server.wait_for_report("load", 30, 0), 1)
        keys = [("F5", False), ("ctrl+r", False), ("shift+F5", True), ("ctrl+shift+r", True)]
        for index, (key, bypass) in enumerate(keys, start=1):
            with self.subTest(key=key):
                self.window.key(key)
                self.assertEqual(self.server.wait_for_report("load", 20, index), index + 1)
                request = [r for r in self.server.requests if r.path == "/start"][-1]
                cache = (request.headers.get("Cache-Control", "") + " " +
                         request.headers.get("Pragma", ""))
                self.assertEqual("no-cache" in cache, bypass, request.headers)

        self.window.key("p")
        presses = lambda: [r["data"] for r in self.server.reports if r["name"] == "key"]
        harness.poll(lambda: any(p["key"] == "p" for p in presses()), harness.scaled(20),
                     "the page to see p")
        self.window.key("F5")
        harness.poll(lambda: any(p["key"] == "F5" and p["prevented"] for p in presses()),
                     harness.scaled(20), "the page to consume F5")
        self.window.key("ctrl+r")
        # The consumed F5 reloaded nothing: the next load is the sixth.
        self.assertEqual(self.server.wait_for_report("load", 20, 5), 6)


GREEN = (0, 200, 0)

# A draft editor: with text in it, the page asks before it is left.
DRAFT_PAGE = """<style>html,body{margin:0;height:100%;background:rgb(0,200,0)}</style>
<textarea id=draft style='position:absolute;left:10px;top:10px'></textarea>
<script>
  var n = Number(sessionStorage.getItem('n') || 0) + 1;
  sessionStorage.setItem('n', n);
  var draft = document.getElementById('draft');
  draft.addEventListener('input', function () { vaskReport('draft', draft.value); });
  window.onbeforeunload = function (e) {
    if (draft.value) { e.preventDefault(); e.returnValue = 'unsaved'; }
  };
  draft.focus();
  vaskReport('load', n);
</script>"""


class ReloadAsksFirstTest(PageLoadingTestCase):
    """A reload or history key on a page that asks before it is left puts the question to the
    user: the page and its text stay on no, and it is left on yes. Closing the window never
    asks."""

    def dialog_shown(self, shown: bool, what: str) -> None:
        area = self.window.client_area()
        centre = (area.x + area.width // 2, area.y + area.height // 2)
        harness.poll(lambda: (self.display.pixel(*centre) != GREEN) == shown, harness.scaled(20),
                     what)

    def draft(self, text: str) -> None:
        harness.poll(lambda: [r["data"] for r in list(self.server.reports)
                              if r["name"] == "draft"][-1:] == [text], harness.scaled(20),
                     f"the draft to read {text!r}")

    def test_reload_keys_ask_before_the_page_is_left(self):
        url = self.server.add("/draft", "<!doctype html><meta charset='utf-8'>" +
                              self.server.report_script() + DRAFT_PAGE)
        client = self.start(url)
        self.assertEqual(self.server.wait_for_report("load", 30, 0), 1)
        self.dialog_shown(False, "the page")
        self.window.type_text("draft")
        self.draft("draft")
        text = "draft"
        for key in ("F5", "ctrl+r", "shift+F5", "ctrl+shift+r"):
            with self.subTest(key=key):
                self.window.key(key)
                self.dialog_shown(True, f"the page's question after {key}")
                self.display.key("Escape")  # stay
                self.dialog_shown(False, "the question to go")
                text += "!"
                self.window.type_text("!")
                self.draft(text)
        loads = lambda: [r for r in list(self.server.reports) if r["name"] == "load"]
        self.assertEqual(len(loads()), 1, "a reload although the user stayed")

        self.window.key("F5")
        self.dialog_shown(True, "the page's question")
        self.display.key("Return")  # leave
        self.assertEqual(self.server.wait_for_report("load", 20, 1), 2)

        self.window.type_text("unsaved")
        self.draft("unsaved")
        self.window.close()
        self.assertEqual(client.wait_exit(), 0, client.stderr_text())

    def test_alt_left_asks_before_going_back(self):
        self.server.add("/before", "<!doctype html><meta charset='utf-8'>" +
                        self.server.report_script() + """<script>
          addEventListener('pageshow', function () { vaskReport('before', null); });
          if (!sessionStorage.getItem('went')) {
            sessionStorage.setItem('went', '1');
            setTimeout(function () { location.href = '/draft'; }, 50);
          }</script>""")
        self.server.add("/draft", "<!doctype html><meta charset='utf-8'>" +
                        self.server.report_script() + DRAFT_PAGE)
        self.start(self.server.url("/before"))
        self.server.wait_for_report("load", 30, 0)
        self.window.type_text("draft")
        self.draft("draft")
        self.window.key("alt+Left")
        self.dialog_shown(True, "the page's question after Alt+Left")
        self.display.key("Escape")  # stay
        self.dialog_shown(False, "the question to go")
        self.window.type_text("!")
        self.draft("draft!")
        self.window.key("alt+Left")
        self.dialog_shown(True, "the page's question")
        self.display.key("Return")  # leave
        self.server.wait_for_report("before", 20, 1)


class OutageTest(PageLoadingTestCase):
    """A server that goes away, or a proxy that answers 502, 503 or 504 for the page, is tried
    again after a growing pause, and the page comes back by itself when the server does. Other
    answers are not tried again."""

    def test_page_comes_back_after_the_server_returns(self):
        flaky = FlakyServer(self.server.probe_page("back", "location.href"))
        self.addCleanup(flaky.close)
        flaky.start("reset")
        self.start(flaky.url)
        assert_growing(self, gaps(flaky.wait_attempts(4, 30)))
        flaky.stop()
        flaky.start("serve")
        self.assertEqual(self.server.wait_for_report("back", 60), flaky.url)

    def test_proxy_answers_for_the_page_are_retried_until_it_loads(self):
        """502, 503 and 504 for the page itself are an outage; a 502 for one of its parts is
        the page's own business, and any other status is the application's answer."""
        deploy = Deploy(self.server, "/ops", [502, 503, 504],
                        self.server.probe_page("back", "location.href") +
                        "<img src='/part.png'>")
        self.server.add("/part.png", b"", content_type="image/png", status=502)
        self.start(deploy.url)
        self.assertEqual(self.server.wait_for_report("back", 60), deploy.url)
        assert_growing(self, gaps(deploy.arrivals))
        self.server.wait_for_request(lambda r: r.path == "/part.png", 20, "the page's part")
        self.assert_asked_no_more("/ops", 4)
        url = self.server.add("/error", "<p>the application's own error</p>", status=500)
        self.clients[-1].stop()
        self.start(url)
        self.server.wait_for_request(lambda r: r.path == "/error", 30, "the page")
        self.assert_asked_no_more("/error", 1)

    def test_headers_too_large_are_not_tried_again(self):
        """The server answered; it will answer the same again."""
        url = self.server.add("/big", "<p>big</p>", headers={"X-Filler": "x" * 200_000})
        self.start(url)
        self.server.wait_for_request(lambda r: r.path == "/big", 30, "the page")
        self.assert_asked_no_more("/big", 1)

    def assert_asked_no_more(self, path: str, count: int) -> None:
        """No more than count requests for path, also after three times the first pause of the
        outage schedule (a bounded wait on the server's requests: there is no event to wait
        for)."""
        asked = lambda: sum(1 for r in self.server.requests if r.path == path)
        with self.assertRaises(AssertionError, msg=f"{path} asked for again"):
            self.server.wait_for_request(lambda r: r.path == path and asked() > count, 3,
                                         f"request {count + 1} for {path}")


def web_processes(root: int) -> list[int]:
    """The engine's web processes below the process root."""
    found, queue = [], harness._children(root)
    while queue:
        pid = queue.pop(0)
        try:
            with open(f"/proc/{pid}/cmdline", "rb") as f:
                argv0 = f.read().split(b"\0")[0]
        except OSError:
            continue
        if os.path.basename(argv0) == b"WebKitWebProcess":
            found.append(pid)
        queue += harness._children(pid)
    return found


def end_web_processes(case, root: int) -> None:
    pids = web_processes(root)
    case.assertTrue(pids, "no web process to end")
    for pid in pids:
        os.kill(pid, signal.SIGKILL)


class CrashLoopTest(PageLoadingTestCase):
    """A page whose web process ends on every load is loaded again at once the first time, then
    after a growing pause."""

    def test_a_page_that_keeps_crashing_waits_longer_each_time(self):
        # The page reports each load; the test ends its web process whenever it does.
        url = self.server.add("/crash", self.server.probe_page("load", "1"))
        client = self.start(url)
        delays = []
        for index in range(5):
            self.server.wait_for_report("load", 30, index)
            loaded = time.monotonic()
            if index > 0:
                delays.append(loaded - crashed)
            if index == 4:
                break
            end_web_processes(self, client.pid)
            crashed = time.monotonic()
        print(f"loaded again {', '.join(f'{d:.2f}' for d in delays)} s after each crash",
              file=sys.stderr)
        # At once after the first crash (in a new web process), then after about 1, 2 and 4 s.
        self.assertLess(delays[0], delays[1], delays)
        assert_growing(self, delays[1:])
        self.assertIsNone(client.returncode, client.stderr_text()[-4000:])


# The client's own page in the languages the tests run in.
OWN_PAGE = {
    "en": {"away": "The server is not available at the moment",
           "answered": "The server answered 502 Bad Gateway.",
           "next": r"Trying again at (\d+):(\d\d):(\d\d)"},
    "de": {"away": "Der Server ist im Moment nicht verfügbar",
           "answered": "Der Server hat mit 502 Bad Gateway geantwortet.",
           "next": r"Neuer Versuch um (\d+):(\d\d):(\d\d)"},
}["de" if harness.LOCALE.startswith("de") else "en"]

SHOWN = "return [location.href, document.title, document.body ? document.body.innerText : '']"


class OwnPageTest(PageLoadingTestCase):
    """While the client waits to load a page again, a page of its own, under the failed address
    and in the user's language, says what failed and at what time the next attempt is. Read
    through a WebDriver session, which sees the page as the user's view shows it (the session
    ends when its page crashes: the unit tests read the page after crashes)."""

    def test_own_page_while_waiting(self):
        deploy = Deploy(self.server, "/ops", [502] * 20,
                        self.server.probe_page("back", "location.href"))
        self.start_driven(deploy.url)
        href, title, text = self.wait_shown(OWN_PAGE["away"])
        self.assertEqual(href, deploy.url)
        self.assertIn(OWN_PAGE["answered"], text)
        self.assert_next_try_soon(text)
        self.assertNotIn("from the proxy", text)

        deploy.statuses.clear()
        self.assertEqual(self.server.wait_for_report("back", 60), deploy.url)

    def assert_next_try_soon(self, text: str) -> None:
        match = re.search(OWN_PAGE["next"], text)
        self.assertIsNotNone(match, text)
        now = time.localtime()
        stated = int(match[1]) * 3600 + int(match[2]) * 60 + int(match[3])
        clock = now.tm_hour * 3600 + now.tm_min * 60 + now.tm_sec
        ahead = (stated - clock + 43200) % 86400 - 43200  # across midnight too
        # At most the longest pause ahead; just past while the attempt is under way.
        self.assertTrue(-3 <= ahead <= 31, f"{ahead} s ahead: {text}")

    def wait_shown(self, title: str) -> list[str]:
        """What the view shows once the page titled so is in it."""
        def shown():
            try:
                answer = self.call("POST", f"/session/{self.sid}/execute/sync",
                                   {"script": SHOWN, "args": []})["value"]
            except (urllib.error.URLError, OSError):
                return None  # a load under way
            return answer if answer[1] == title else None
        return harness.poll(shown, harness.scaled(30), f"the page titled {title!r}", interval=0.1)

    def call(self, method: str, path: str, body: object | None = None) -> dict:
        data = json.dumps(body).encode() if body is not None else None
        request = urllib.request.Request(f"http://127.0.0.1:{self.port}{path}", data=data,
                                         method=method,
                                         headers={"Content-Type": "application/json"})
        with urllib.request.urlopen(request, timeout=harness.scaled(30)) as reply:
            return json.loads(reply.read().decode())

    def start_driven(self, url: str) -> None:
        """The client started by a WebDriver session on url."""
        self.port = harness.free_port()
        process = harness.start_webdriver(self.dirs, self.port,
                                          harness.webdriver_env(self.display, self.dirs, url))
        self.addCleanup(self.end_driver, process)

        def ready():
            try:
                return self.call("GET", "/status")["value"]["ready"]
            except (urllib.error.URLError, OSError):
                return False
        harness.poll(ready, harness.scaled(20), "WebKitWebDriver to listen")
        self.sid = self.call("POST", "/session", {"capabilities": {"alwaysMatch": {
            "webkitgtk:browserOptions": {"binary": harness.client_path(), "args": []}}}}
        )["value"]["sessionId"]

    def end_driver(self, process: subprocess.Popen) -> None:
        try:
            self.call("DELETE", f"/session/{self.sid}")
        except (AttributeError, urllib.error.URLError, OSError):
            pass
        harness.end_group(process)


class HungServerTest(PageLoadingTestCase):
    """While the server holds the connection without answering a progress line runs along the
    top of the web view; when the connection breaks the load is tried again, and the line goes
    once the page has loaded."""

    def test_progress_line_while_waiting(self):
        flaky = FlakyServer(self.server.probe_page("back", "location.href"))
        self.addCleanup(flaky.close)
        flaky.start("hang")
        self.start(flaky.url)
        flaky.wait_attempts(1, 30)
        harness.poll(self.progress_line_shown, harness.scaled(20), "the progress line")
        flaky.mode = "serve"
        flaky.reset_held()
        self.assertEqual(self.server.wait_for_report("back", 60), flaky.url)
        harness.poll(lambda: not self.progress_line_shown(), harness.scaled(20),
                     "the progress line to go")


if __name__ == "__main__":
    harness.main()
