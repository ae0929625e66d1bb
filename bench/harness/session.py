# SPDX-License-Identifier: MIT
"""A private X display with a window manager, a fresh user tree and session bus per run, and the
loopback server the measured page reports its load event to."""

from __future__ import annotations

import http.server
import importlib.util
import os
import shutil
import signal
import subprocess
import sys
import tempfile
import threading
import time
import urllib.parse
from pathlib import Path

# The end-to-end harness, loaded under its own name: this package is called harness too.
E2E_DIR = Path(__file__).resolve().parents[2] / "app" / "tests" / "e2e"
_spec = importlib.util.spec_from_file_location("vask_e2e_harness", E2E_DIR / "harness.py")
_e2e = importlib.util.module_from_spec(_spec)
sys.modules[_spec.name] = _e2e
_spec.loader.exec_module(_e2e)
e2e = _e2e
HarnessError = _e2e.HarnessError

from harness import metrics  # noqa: E402


class BenchError(RuntimeError):
    pass


def require(tool: str) -> str:
    path = shutil.which(tool)
    if path is None:
        raise BenchError(f"{tool} is not installed (tools/install-deps.sh --bench installs it)")
    return path


def read_line(fd: int, timeout: float, what: str) -> str:
    try:
        return _e2e._read_line_from_fd(fd, timeout, what)
    except _e2e.HarnessError as error:
        raise BenchError(str(error)) from error


def stop_process(process: subprocess.Popen | None, timeout: float = 10) -> None:
    if process is None or process.poll() is not None:
        return
    process.send_signal(signal.SIGTERM)
    try:
        process.wait(timeout)
    except subprocess.TimeoutExpired:
        process.kill()
        process.wait(timeout)


class Display(_e2e.Display):
    """The end-to-end tests' private Xvfb display with openbox, plus the processes that serve it
    (left out of the measured trees)."""

    def start(self) -> None:
        try:
            super().start()
        except _e2e.HarnessError as error:
            raise BenchError(str(error)) from error

    def pids(self) -> set[int]:
        return {p.pid for p in (self._xvfb, self._openbox) if p is not None}


class RunDirs:
    """A fresh HOME with its XDG directories and a private session bus, for one run."""

    def __init__(self, label: str):
        self.root = Path(tempfile.mkdtemp(prefix=f"vask-bench-{label}-"))
        self.home = self.root / "home"
        self.runtime = self.root / "runtime"
        for d in (self.home, self.home / ".config", self.home / ".local/share",
                  self.home / ".cache", self.runtime):
            d.mkdir(parents=True, exist_ok=True)
        os.chmod(self.runtime, 0o700)
        self.bus: subprocess.Popen | None = None
        self.bus_address = ""
        self.portal: subprocess.Popen | None = None

    def start_bus(self) -> None:
        read_end, write_end = os.pipe()
        try:
            self.bus = subprocess.Popen(
                [require("dbus-daemon"), "--session", "--nofork", "--nosyslog",
                 f"--address=unix:path={self.runtime}/bus", f"--print-address={write_end}"],
                pass_fds=(write_end,), stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                stderr=subprocess.DEVNULL, env=self.env({}), start_new_session=True)
            os.close(write_end)
            write_end = -1
            self.bus_address = read_line(read_end, 30, "the session bus").strip()
        finally:
            if write_end >= 0:
                os.close(write_end)
            os.close(read_end)

    def start_silent_portal(self) -> None:
        """The end-to-end tests' stand-in settings portal on the run's bus, holding every call
        unanswered: a desktop whose portal owns its name but never answers."""
        python = e2e.python_with_gi("Gio", "2.0")
        if python is None:
            raise BenchError("no Python with GLib's bindings (python3-gi) to play the portal")
        ready = self.root / "portal-ready"
        self.portal = subprocess.Popen(
            [python, str(E2E_DIR / "fake_settings_portal.py"), self.bus_address, str(ready), "1",
             "--silent"], stdin=subprocess.PIPE, stdout=subprocess.DEVNULL,
            stderr=subprocess.DEVNULL, env=self.env({}), start_new_session=True)
        deadline = time.monotonic() + 30
        while not ready.exists():
            if self.portal.poll() is not None or time.monotonic() > deadline:
                raise BenchError("the stand-in settings portal did not own its name")
            time.sleep(0.02)  # the portal writes the file once; nothing to wait on otherwise

    def env(self, display_env: dict[str, str]) -> dict[str, str]:
        env = {"PATH": os.environ.get("PATH", "/usr/bin:/bin"), "LANG": "C.UTF-8",
               "HOME": str(self.home), "USER": os.environ.get("USER", "root"),
               "XDG_CONFIG_HOME": str(self.home / ".config"),
               "XDG_DATA_HOME": str(self.home / ".local/share"),
               "XDG_CACHE_HOME": str(self.home / ".cache"),
               "XDG_RUNTIME_DIR": str(self.runtime), **display_env}
        if self.bus_address:
            env["DBUS_SESSION_BUS_ADDRESS"] = self.bus_address
        return env

    def pids(self) -> set[int]:
        return {p.pid for p in (self.bus, self.portal) if p is not None}

    def close(self) -> None:
        stop_process(self.portal)
        stop_process(self.bus)
        shutil.rmtree(self.root, ignore_errors=True)


# A plain page with some text, a table and a stylesheet, quiet once loaded: no timers, no
# animation. Its load handler reports to the server that served it.
PAGE = """<!doctype html>
<html lang="en"><head><meta charset="utf-8"><title>bench page</title>
<style>
 body { font: 15px/1.4 sans-serif; margin: 2em; color: #222; }
 table { border-collapse: collapse; } td, th { border: 1px solid #ccc; padding: 4px 8px; }
 .card { display: inline-block; width: 12em; margin: .5em; padding: 1em; border-radius: 6px;
         box-shadow: 0 1px 4px rgba(0,0,0,.3); }
</style></head>
<body><h1>Operations</h1>
<p>%(paragraph)s</p>
<div>%(cards)s</div>
<table><tr><th>site</th><th>devices</th><th>state</th></tr>%(rows)s</table>
<script>
addEventListener("load", () => {
  fetch("/loaded" + location.search, {method: "POST", keepalive: true,
                                      body: String(performance.now())});
});
</script>
</body></html>
""" % {
    "paragraph": "Every site reports its devices and their state. " * 20,
    "cards": "".join(f'<div class="card">card {i}</div>' for i in range(12)),
    "rows": "".join(f"<tr><td>site {i}</td><td>{i * 7 % 40}</td><td>ok</td></tr>"
                    for i in range(40)),
}


DASHBOARD = (Path(__file__).resolve().parent / "dashboard.html").read_bytes()
PAGES = {"page": PAGE.encode(), "dashboard": DASHBOARD}


class _QuietServer(http.server.ThreadingHTTPServer):
    def handle_error(self, request, client_address):
        # A page that aborts a request, or a program that is ended, drops its connections.
        if not isinstance(sys.exc_info()[1], ConnectionError):
            super().handle_error(request, client_address)


class ProbeServer:
    """127.0.0.1 on a free port: serves PAGE at /page?run=ID and the live dashboard at
    /dashboard?run=ID with the readings it polls (/metrics), its panels' queries (/query) and
    rendered graphs (/graph.png), and records when each run's load report arrives (monotonic
    clock) and how many readings each run fetched and drew."""

    def __init__(self):
        self._lock = threading.Condition()
        self._loaded: dict[str, float] = {}
        self._requested: dict[str, float] = {}  # run -> when its page was first asked for
        self._polls: dict[str, tuple[int, int]] = {}  # run -> (readings fetched, drawn)
        server = self

        class Handler(http.server.BaseHTTPRequestHandler):
            protocol_version = "HTTP/1.1"

            def log_message(self, *args):
                pass

            def _answer(self, status: int, body: bytes, kind: str = "text/plain",
                        store: bool = False) -> None:
                self.send_response(status)
                self.send_header("Content-Type", kind)
                self.send_header("Content-Length", str(len(body)))
                if not store:
                    self.send_header("Cache-Control", "no-store")
                self.end_headers()
                self.wfile.write(body)

            def do_GET(self):
                route, _, query = self.path.partition("?")
                params = urllib.parse.parse_qs(query)
                run = params.get("run", [""])[0]
                if route[1:] in PAGES:
                    with server._lock:
                        server._requested.setdefault(run, time.monotonic())
                    self._answer(200, PAGES[route[1:]], "text/html; charset=utf-8")
                elif route == "/history":
                    self._answer(200, metrics.history_json(metrics.HISTORY), "application/json")
                elif route == "/metrics":
                    drawn = int(params.get("drawn", ["0"])[0] or 0)
                    with server._lock:
                        fetched, _ = server._polls.get(run, (0, 0))
                        server._polls[run] = (fetched + 1, drawn)
                    self._answer(200, metrics.reading_json(metrics.HISTORY + fetched),
                                 "application/json")
                elif route == "/query":
                    panel = int(params.get("panel", ["0"])[0] or 0)
                    points = min(20000, int(params.get("points", ["0"])[0] or metrics.HISTORY))
                    with server._lock:
                        fetched, _ = server._polls.get(run, (0, 0))
                    # As a time-series server answers: no cache headers (every query names its
                    # own time range, so every address is new).
                    self._answer(200, metrics.query_json(panel, metrics.HISTORY + fetched, points),
                                 "application/json", store=True)
                elif route == "/graph.png":
                    panel = int(params.get("panel", ["0"])[0] or 0)
                    with server._lock:
                        fetched, _ = server._polls.get(run, (0, 0))
                    self._answer(200, metrics.graph_png(panel, metrics.HISTORY + fetched),
                                 "image/png", store=True)
                else:
                    self._answer(404, b"not found")

            def do_POST(self):
                now = time.monotonic()
                length = int(self.headers.get("Content-Length") or 0)
                self.rfile.read(length)
                route, _, query = self.path.partition("?")
                run = urllib.parse.parse_qs(query).get("run", [""])[0]
                if route == "/loaded" and run:
                    with server._lock:
                        server._loaded.setdefault(run, now)
                        server._lock.notify_all()
                self._answer(204, b"")

        self._http = _QuietServer(("127.0.0.1", 0), Handler)
        self._http.daemon_threads = True
        self.port = self._http.server_address[1]
        self._thread = threading.Thread(target=self._http.serve_forever, daemon=True)
        self._thread.start()

    def url(self, run: str, page: str = "page", query: str = "") -> str:
        return f"http://127.0.0.1:{self.port}/{page}?run={run}{query}"

    def requested(self, run: str) -> float | None:
        """When the run's page was first asked for (monotonic clock), if it was."""
        with self._lock:
            return self._requested.get(run)

    def polls(self, run: str) -> tuple[int, int]:
        """Readings the run's dashboard has fetched, and how many it had drawn at the last."""
        with self._lock:
            return self._polls.get(run, (0, 0))

    def wait_loaded(self, run: str, timeout: float, alive) -> float | None:
        """The time the run's load report arrived; None on timeout or when alive() turns false."""
        deadline = time.monotonic() + timeout
        with self._lock:
            while run not in self._loaded:
                remaining = deadline - time.monotonic()
                if remaining <= 0 or not alive():
                    return None
                # Woken by the report; the bounded wait only lets a dead program end the wait.
                self._lock.wait(min(remaining, 0.5))
            return self._loaded[run]

    def close(self) -> None:
        self._http.shutdown()
        self._http.server_close()
