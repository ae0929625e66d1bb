# SPDX-License-Identifier: MIT
"""End-to-end harness: the real client on a private X display, against a loopback server.

Pieces (Python 3 standard library only; the X tools come from tools/install-deps.sh):

- ``Display``: a private Xvfb (1920x1200x24, free display number through ``-displayfd``, its own
  X authority cookie) with openbox managing it. openbox runs with a small configuration of our own:
  no key bindings (keys reach the client untouched) and Smart placement without centring, so a
  window is centred only when the client centres it. ``managed_windows()``, ``active_window()``,
  ``key()``, ``click()``, ``pixel()``, ``screenshot()`` (import -window root), ``clipboard()``.
- ``UserDirs``: a fresh ``HOME`` and ``XDG_{DATA,CACHE,CONFIG,RUNTIME}_DIR`` tree (runtime dir 0700).
- ``ProbeServer``: a loopback HTTP server (127.0.0.1, free port, own thread). ``add(path, body)``
  serves a page; every request is recorded; pages report back with ``POST /report`` and a JSON
  object ``{"name": ..., "data": ...}`` (``report_script()`` gives the ``vaskReport(name, data)``
  helper to put in a page); ``wait_for_report(name, timeout)`` blocks on a condition variable.
- ``Client``: the client started with ``VASK_OPS_APP_URL`` (text or bytes, or absent), a clean
  environment, stdout and stderr captured to files. ``bus="none"`` (default) points
  ``DBUS_SESSION_BUS_ADDRESS`` at a socket that does not exist; ``bus="private"`` runs the client
  under ``dbus-run-session``; passing a ``SessionBus`` lets several clients share one bus.
  ``wait_exit(timeout)``, ``wait_window(timeout)``.
- ``Client.windows()`` / ``wait_window()`` find a client's windows by the process that owns their
  X connection (the X-Resource extension; ``_NET_WM_PID`` only where the server cannot say).
- ``make_display()``: the display ``VASK_E2E_DISPLAY`` asks for: ``x11`` (``Display``, the
  default), ``wayland`` (``wayland_display.WaylandDisplay``, a headless sway), ``gnome``
  (``gnome_display.GnomeDisplay``, a headless GNOME Shell, where the client draws its own window
  decorations) or ``kwin`` (``kwin_display.KWinDisplay``, a headless KWin, without pixels), each
  with the same interface: windows, geometry, keys, clicks, clipboard,
  screenshots, and ``activation_env()``, what the desktop's launcher hands a program it starts
  (every ``Client`` gets it). ``skip_on_wayland`` skips a test of what only X11 has,
  ``skip_on_sway`` / ``skip_on(server, ...)`` one that a compositor cannot offer, saying why;
  ``known_failure_on(server, ...)`` and ``known_failure_with(toolkit, ...)`` mark a fault of the
  client found on one display server or with one toolkit (``VASK_E2E_TOOLKIT``, gtk3 or gtk4,
  set from the build) and not fixed yet. ``VASK_E2E_LOCALE`` (default C.UTF-8) is the locale
  of the clients and the tools.
- ``Window``: an X window as the user meets it: ``client_area()`` (xwininfo), ``normal_hints()``,
  ``wm_class()``, ``net_wm_name()`` (xprop), ``close()`` through the window manager (wmctrl -c),
  ``key()`` / ``type_text()`` / ``click()`` (xdotool, XTEST).
- ``ClientTestCase``: a ``unittest.TestCase`` base: one ``Display`` per class, a ``UserDirs`` and a
  ``ProbeServer`` per test, ``self.start_client(...)``; clients still running at the end are
  killed, and a failed test leaves a screenshot and the clients' output under ``VASK_E2E_ARTIFACTS``.

The web process sandbox: at import the harness checks whether bubblewrap can create its
namespaces here. When it cannot, clients started by the harness (and only they) get WebKitGTK's
``WEBKIT_DISABLE_SANDBOX_THIS_IS_DANGEROUS=1`` and ``SANDBOX_UNAVAILABLE`` holds the reason;
``skip_unless_sandbox`` skips a test that needs the sandbox with that reason.

Environment: ``VASK_OPS_DESKTOP`` is the client's path; ``VASK_E2E_TIMEOUT_SCALE`` multiplies every
timeout given to Client and ProbeServer methods (``poll`` and ``Display.wait_window`` take theirs
as given: pass ``scaled(...)``); ``VASK_E2E_ARTIFACTS`` is where failed tests leave their evidence.
Rendering: nothing is set; under Xvfb WebKitGTK draws in software by itself.

Waiting: the harness waits on events (a pipe, a condition variable, a process ending). X state
that has no event to wait on (a window appearing, a property changing) is read in a bounded poll
with short intervals and a total timeout (``poll``).
"""

from __future__ import annotations

import ctypes
import ctypes.util
import faulthandler
import http.server
import json
import os
import re
import secrets
import select
import shlex
import shutil
import signal
import socket
import struct
import subprocess
import sys
import tempfile
import threading
import time
import unittest
from dataclasses import dataclass, field
from pathlib import Path
from typing import Callable, Iterable, Mapping

CLIENT_VARIABLE = "VASK_OPS_DESKTOP"
LOOPBACK_CLIENT_VARIABLE = "VASK_OPS_DESKTOP_LOOPBACK"
URL_VARIABLE = "VASK_OPS_APP_URL"
SCREEN_SIZE = (1920, 1200)
SCREEN_DEPTH = 24
SANDBOX_OFF_VARIABLE = "WEBKIT_DISABLE_SANDBOX_THIS_IS_DANGEROUS"
# Which display server the tests run on: "x11" (Xvfb + openbox), "wayland" (headless sway),
# "gnome" (headless GNOME Shell) or "kwin" (headless KWin); all but x11 are Wayland sessions.
DISPLAY_VARIABLE = "VASK_E2E_DISPLAY"
DISPLAY_SERVER = os.environ.get(DISPLAY_VARIABLE) or "x11"
DISPLAY_SERVERS = ("x11", "wayland", "gnome", "kwin")
# The toolkit the client under test was built with (the build's VASK_TOOLKIT).
TOOLKIT = os.environ.get("VASK_E2E_TOOLKIT") or "gtk3"
if DISPLAY_SERVER not in DISPLAY_SERVERS:
    raise RuntimeError(f"{DISPLAY_VARIABLE} must be one of {', '.join(DISPLAY_SERVERS)}, "
                       f"not {DISPLAY_SERVER!r}")
# The locale the clients and the display's tools run under.
LOCALE = os.environ.get("VASK_E2E_LOCALE") or "C.UTF-8"

_UNSET = object()


def scaled(seconds: float) -> float:
    """A timeout in seconds, stretched by VASK_E2E_TIMEOUT_SCALE."""
    return seconds * float(os.environ.get("VASK_E2E_TIMEOUT_SCALE", "1") or "1")


# "** (prog:pid): LEVEL **: " without a log domain, "(prog:pid): Domain-LEVEL **: " with one.
_GLIB_RECORD = re.compile(rb"^(?:\*\* )?\([^:()]*:(\d+)\): (?:[\w-]+-)?[A-Z]+ \*\*: ")

class HarnessError(RuntimeError):
    """The test machinery itself failed (a tool missing, a server that does not start)."""


def poll(probe: Callable[[], object], timeout: float, what: str, interval: float = 0.05):
    """Calls probe until it returns something truthy and returns that; TimeoutError after
    timeout seconds. Only for state that offers no event to wait on."""
    deadline = time.monotonic() + timeout
    while True:
        value = probe()
        if value:
            return value
        if time.monotonic() >= deadline:
            raise TimeoutError(f"timed out after {timeout:.1f} s waiting for {what}")
        time.sleep(interval)


def _read_line_from_fd(fd: int, timeout: float, what: str) -> str:
    """Reads one line from a pipe, waiting with select (no sleeps)."""
    deadline = time.monotonic() + timeout
    data = b""
    while b"\n" not in data:
        remaining = deadline - time.monotonic()
        if remaining <= 0:
            raise HarnessError(f"timed out after {timeout:.1f} s waiting for {what}")
        ready, _, _ = select.select([fd], [], [], remaining)
        if not ready:
            continue
        chunk = os.read(fd, 256)
        if not chunk:
            raise HarnessError(f"{what}: the other end closed before writing a line")
        data += chunk
    return data.split(b"\n", 1)[0].decode()


def _require(tool: str) -> str:
    path = shutil.which(tool)
    if path is None:
        raise HarnessError(f"{tool} is not installed (tools/install-deps.sh installs it)")
    return path


def python_with_gi(namespace: str, version: str) -> str | None:
    """A Python that imports a GObject-introspection namespace (the tests' helper processes use
    one), or None."""
    for candidate in (sys.executable, "/usr/bin/python3"):
        if candidate and os.access(candidate, os.X_OK):
            done = subprocess.run([candidate, "-c", f"import gi; gi.require_version('{namespace}', "
                                   f"'{version}'); from gi.repository import {namespace}"],
                                  capture_output=True, timeout=scaled(30))
            if done.returncode == 0:
                return candidate
    return None


# --- the web process sandbox -------------------------------------------------------------------


def _probe_sandbox() -> str | None:
    """None when bubblewrap works here, else why it does not."""
    bwrap = shutil.which("bwrap")
    if bwrap is None:
        return "bubblewrap (bwrap) is not installed"
    try:
        done = subprocess.run(
            [bwrap, "--ro-bind", "/", "/", "--dev", "/dev", "--proc", "/proc", "true"],
            stdin=subprocess.DEVNULL, capture_output=True, timeout=30)
    except (OSError, subprocess.TimeoutExpired) as error:
        return f"bwrap could not be run: {error}"
    if done.returncode != 0:
        detail = done.stderr.decode(errors="replace").strip() or f"status {done.returncode}"
        return f"bwrap cannot create its namespaces here ({detail})"
    return None


SANDBOX_UNAVAILABLE: str | None = _probe_sandbox()
if SANDBOX_UNAVAILABLE is not None:
    print(f"harness: web process sandbox off for the clients under test: {SANDBOX_UNAVAILABLE}",
          file=sys.stderr)


ON_WAYLAND = DISPLAY_SERVER != "x11"
ON_SWAY = DISPLAY_SERVER == "wayland"


def skip_on_wayland(reason: str):
    """Skips a test that checks what only X11 has, saying why."""
    return unittest.skipIf(ON_WAYLAND, f"not on Wayland: {reason}")


def skip_on_sway(reason: str):
    """Skips a test of what the harness's sway does not offer, saying why."""
    return unittest.skipIf(ON_SWAY, f"not on sway: {reason}")


def skip_on(server: str, reason: str):
    """Skips a test of what one display server (a VASK_E2E_DISPLAY value) does not offer."""
    return unittest.skipIf(DISPLAY_SERVER == server, f"not on {server}: {reason}")


def known_failure_on(server: str, reason: str):
    """Marks a test that fails on one display server (a VASK_E2E_DISPLAY value) for a fault of
    the client found there and not fixed yet; a pass there then fails the run, so the mark
    goes when the fault does."""
    def mark(test):
        if DISPLAY_SERVER != server:
            return test
        test.__doc__ = f"known to fail on {server}: {reason}"
        return unittest.expectedFailure(test)
    return mark


def known_failure_with(toolkit: str, reason: str, server: str | None = None):
    """Marks a test that fails against the client built with one toolkit (gtk3 or gtk4, the
    build's VASK_TOOLKIT, in VASK_E2E_TOOLKIT) for a fault of that back end not fixed yet, on
    every display server or only on `server` (a VASK_E2E_DISPLAY value); a pass there then fails
    the run, so the mark goes when the fault does."""
    def mark(test):
        if TOOLKIT != toolkit or (server is not None and DISPLAY_SERVER != server):
            return test
        where = f" on {server}" if server is not None else ""
        test.__doc__ = f"known to fail with {toolkit}{where}: {reason}"
        return unittest.expectedFailure(test)
    return mark


def make_display(**options) -> "Display":
    """The display the run asks for in VASK_E2E_DISPLAY: Xvfb + openbox, a headless sway, a
    headless GNOME Shell or a headless KWin."""
    if DISPLAY_SERVER == "gnome":
        from gnome_display import GnomeDisplay
        return GnomeDisplay(**options)  # type: ignore[return-value]
    if DISPLAY_SERVER == "kwin":
        from kwin_display import KWinDisplay
        return KWinDisplay(**options)  # type: ignore[return-value]
    if ON_WAYLAND:
        from wayland_display import WaylandDisplay
        return WaylandDisplay(**options)  # type: ignore[return-value]
    return Display(**options)


def skip_unless_sandbox(test):
    """Skips a test that needs WebKitGTK's web process sandbox when bubblewrap cannot run."""
    return unittest.skipIf(SANDBOX_UNAVAILABLE is not None,
                           f"web process sandbox unavailable: {SANDBOX_UNAVAILABLE}")(test)


# --- X display and window manager --------------------------------------------------------------

_OPENBOX_RC = """<?xml version="1.0" encoding="UTF-8"?>
<openbox_config xmlns="http://openbox.org/3.4/rc">
  <focus><focusNew>yes</focusNew><followMouse>no</followMouse></focus>
  <placement><policy>Smart</policy><center>no</center></placement>
  <theme><name>Clearlooks</name><titleLayout>NLIMC</titleLayout></theme>
  <desktops><number>1</number></desktops>
  <keyboard></keyboard>
  <mouse>
    <context name="Client"><mousebind button="Left" action="Press">
      <action name="Focus"/><action name="Raise"/></mousebind></context>
    <context name="Titlebar"><mousebind button="Left" action="Press">
      <action name="Focus"/><action name="Raise"/></mousebind>
      <mousebind button="Left" action="Drag"><action name="Move"/></mousebind></context>
    <context name="BottomRight"><mousebind button="Left" action="Drag">
      <action name="Resize"/></mousebind></context>
  </mouse>
</openbox_config>
"""


def _xauthority_entry(cookie: bytes) -> bytes:
    """One Xauthority record valid for every address and display number (FamilyWild, empty
    display number), so it can be written before Xvfb chooses its number."""

    def counted(value: bytes) -> bytes:
        return struct.pack(">H", len(value)) + value

    return (struct.pack(">H", 0xFFFF) + counted(b"") + counted(b"") +
            counted(b"MIT-MAGIC-COOKIE-1") + counted(cookie))


_QUOTED = re.compile(r'"((?:[^"\\]|\\.)*)"')


def _unescape(text: str) -> str:
    return re.sub(r"\\(.)", r"\1", text)


def _property_value(out: str) -> str | None:
    """The value in xprop's line for one property ("NAME(TYPE) = value" or "NAME(TYPE): value"),
    None when the property is not set."""
    first = out.splitlines()[0] if out.strip() else ""
    if not first or "not found" in first or "no such atom" in first:
        return None
    head = re.match(r"[^=:]*(=|:)", out)
    return out[head.end():].strip() if head else None


@dataclass(frozen=True)
class Geometry:
    x: int
    y: int
    width: int
    height: int

    @property
    def centre(self) -> tuple[float, float]:
        return (self.x + self.width / 2, self.y + self.height / 2)


class Display:
    """A private Xvfb display with openbox. Use as a context manager or start()/stop()."""

    server = "x11"
    # Whether clients draw their own title bar and shadows (inside their window's area).
    client_side_decorations = False

    def __init__(self, size: tuple[int, int] = SCREEN_SIZE, depth: int = SCREEN_DEPTH,
                 window_manager: bool = True):
        self.size = size
        self.depth = depth
        self.window_manager = window_manager
        self.name: str | None = None
        self._dir: Path | None = None
        self._xvfb: subprocess.Popen | None = None
        self._openbox: subprocess.Popen | None = None
        self._xres: _XResClients | bool | None = None

    def __enter__(self) -> "Display":
        self.start()
        return self

    def __exit__(self, *exc) -> None:
        self.stop()

    @property
    def xauthority(self) -> str:
        assert self._dir is not None
        return str(self._dir / "Xauthority")

    def env(self) -> dict[str, str]:
        """What a process needs to reach this display."""
        assert self.name is not None, "display not started"
        return {"DISPLAY": self.name, "XAUTHORITY": self.xauthority}

    def client_env(self, dirs: "UserDirs") -> dict[str, str]:
        """What a client under test with these directories needs to reach this display."""
        return self.env()

    def activation_env(self) -> dict[str, str]:
        """What a desktop's launcher adds to a program's environment: nothing here (openbox
        has no focus-stealing prevention to pass)."""
        return {}

    def start(self) -> None:
        xvfb = _require("Xvfb")
        self._dir = Path(tempfile.mkdtemp(prefix="vask-x-"))
        Path(self.xauthority).write_bytes(_xauthority_entry(secrets.token_bytes(16)))
        os.chmod(self.xauthority, 0o600)
        read_end, write_end = os.pipe()
        width, height = self.size
        try:
            with open(self._dir / "xvfb.log", "wb") as log:
                self._xvfb = subprocess.Popen(
                    [xvfb, "-displayfd", str(write_end), "-screen", "0",
                     f"{width}x{height}x{self.depth}", "-nolisten", "tcp", "-noreset",
                     "-auth", self.xauthority],
                    pass_fds=(write_end,), stdin=subprocess.DEVNULL, stdout=log, stderr=log,
                    start_new_session=True)
            os.close(write_end)
            write_end = -1
            number = _read_line_from_fd(read_end, scaled(30), "Xvfb to report its display")
        except BaseException:
            if write_end >= 0:
                os.close(write_end)
            self.stop()
            raise
        finally:
            os.close(read_end)
        self.name = f":{number.strip()}"
        if self.window_manager:
            try:
                self._start_openbox()
            except BaseException:
                self.stop()
                raise

    def _start_openbox(self) -> None:
        assert self._dir is not None
        openbox = _require("openbox")
        config = self._dir / "openbox-rc.xml"
        config.write_text(_OPENBOX_RC)
        fifo = self._dir / "wm-ready"
        os.mkfifo(fifo)
        # Opened non-blocking so the open itself does not wait; select then waits for the writer.
        fd = os.open(fifo, os.O_RDONLY | os.O_NONBLOCK)
        try:
            env = {**self._tool_env(), "XDG_CONFIG_HOME": str(self._dir / "wm-config"),
                   "XDG_CACHE_HOME": str(self._dir / "wm-cache")}
            with open(self._dir / "openbox.log", "wb") as log:
                self._openbox = subprocess.Popen(
                    [openbox, "--sm-disable", "--config-file", str(config), "--startup",
                     f"sh -c {shlex.quote('echo ready > ' + shlex.quote(str(fifo)))}"],
                    env=env, stdin=subprocess.DEVNULL, stdout=log, stderr=log,
                    start_new_session=True)
            _read_line_from_fd(fd, scaled(30), "openbox to start managing the display")
        finally:
            os.close(fd)
        if not self.root_property("_NET_SUPPORTING_WM_CHECK"):
            raise HarnessError("openbox started but does not announce itself on the root window")

    def stop(self) -> None:
        if self._xres:
            self._xres.close()
        self._xres = None
        for process in (self._openbox, self._xvfb):
            if process is not None and process.poll() is None:
                _end_process_group(process, scaled(10))
        self._openbox = self._xvfb = None
        if self._dir is not None:
            shutil.rmtree(self._dir, ignore_errors=True)
            self._dir = None
        self.name = None

    # tools ---------------------------------------------------------------------------------

    def _tool_env(self) -> dict[str, str]:
        return {"PATH": os.environ.get("PATH", "/usr/bin:/bin"), "LANG": LOCALE,
                "LC_ALL": LOCALE, "HOME": str(self._dir), **self.env()}

    def run(self, *argv: str, check: bool = True, timeout: float = 20) -> str:
        """Runs an X tool against this display and returns its standard output."""
        done = subprocess.run(list(argv), env=self._tool_env(), stdin=subprocess.DEVNULL,
                              capture_output=True, timeout=scaled(timeout))
        if check and done.returncode != 0:
            raise HarnessError(f"{' '.join(argv)} failed with status {done.returncode}: "
                               f"{done.stderr.decode(errors='replace').strip()}")
        return done.stdout.decode(errors="replace")

    def root_property(self, name: str) -> str | None:
        """The value part of `xprop -root NAME`, None when the property is not set."""
        return _property_value(self.run("xprop", "-root", name, check=False))

    def screen_size(self) -> tuple[int, int]:
        out = self.run("xdpyinfo")
        match = re.search(r"dimensions:\s+(\d+)x(\d+) pixels", out)
        if not match:
            raise HarnessError("xdpyinfo shows no screen dimensions")
        return int(match.group(1)), int(match.group(2))

    def screen_depth(self) -> int:
        out = self.run("xdpyinfo")
        match = re.search(r"depth of root window:\s+(\d+) planes", out)
        if not match:
            raise HarnessError("xdpyinfo shows no root depth")
        return int(match.group(1))

    def managed_windows(self) -> list["Window"]:
        """The client windows the window manager manages (_NET_CLIENT_LIST), oldest first."""
        value = self.root_property("_NET_CLIENT_LIST")
        if not value:
            return []
        return [Window(self, int(token, 16)) for token in re.findall(r"0x[0-9a-fA-F]+", value)]

    def window_pid(self, window: "Window") -> int | None:
        """The process id of the X client that created the window, asked of the server (the
        X-Resource extension) where it can say, else the window's _NET_WM_PID, which GDK
        leaves out when it believes it runs in a sandbox."""
        if self._xres is None:
            self._xres = _XResClients.open(self) or False  # False: asked once, cannot say
        pid = self._xres.pid(window.id) if self._xres else None
        return pid if pid else window.pid()

    def client_windows(self, pid: int) -> list["Window"]:
        """The managed, viewable windows whose X client is the process pid."""
        found = []
        for window in self.managed_windows():
            try:
                if self.window_pid(window) == pid and window.is_viewable():
                    found.append(window)
            except HarnessError:
                continue  # gone while being looked at
        return found

    def active_window(self) -> "Window | None":
        value = self.root_property("_NET_ACTIVE_WINDOW")
        match = re.search(r"0x[0-9a-fA-F]+", value or "")
        if not match or int(match.group(0), 16) == 0:
            return None
        return Window(self, int(match.group(0), 16))

    def wait_window(self, predicate: Callable[["Window"], bool], timeout: float,
                    what: str = "a window") -> "Window":
        """The first managed, viewable window that satisfies predicate."""

        def find():
            for window in self.managed_windows():
                try:
                    if window.is_viewable() and predicate(window):
                        return window
                except HarnessError:
                    continue  # the window went away while being looked at
            return None

        return poll(find, timeout, what)

    MENU_WINDOW_TYPES = {"_NET_WM_WINDOW_TYPE_POPUP_MENU", "_NET_WM_WINDOW_TYPE_MENU"}

    def popup_menus(self) -> list["Window"]:
        """The open popup menus: viewable windows of type _NET_WM_WINDOW_TYPE_POPUP_MENU, or
        _NET_WM_WINDOW_TYPE_MENU, which GTK 4 gives its menus' popovers."""
        out = self.run("xwininfo", "-root", "-children")
        menus = []
        for token in re.findall(r"^\s+(0x[0-9a-f]+)", out, re.MULTILINE):
            window = Window(self, int(token, 16))
            try:
                kind = window.property("_NET_WM_WINDOW_TYPE") or ""
                kinds = {part.strip() for part in kind.split(",")}
                if kinds & self.MENU_WINDOW_TYPES and window.is_viewable():
                    menus.append(window)
            except HarnessError:
                continue  # gone while being looked at
        return menus

    def key(self, *keys: str) -> None:
        """Sends key strokes (xdotool names, e.g. "ctrl+c") to whatever has the focus, through
        XTEST, as a keyboard would."""
        self.run("xdotool", "key", "--clearmodifiers", *keys)

    def type_text(self, text: str) -> None:
        self.run("xdotool", "type", "--clearmodifiers", "--delay", "20", text)

    def click(self, x: int, y: int, button: int = 1, count: int = 1) -> None:
        """Moves the pointer to (x, y) on the screen and clicks count times, through XTEST."""
        self.run("xdotool", "mousemove", "--sync", str(int(x)), str(int(y)), "click", "--repeat",
                 str(count), "--delay", "80", str(button))

    def pointer_move(self, x: int, y: int) -> None:
        self.run("xdotool", "mousemove", "--sync", str(int(x)), str(int(y)))

    def button(self, button: int, down: bool) -> None:
        self.run("xdotool", "mousedown" if down else "mouseup", str(button))

    def screenshot(self, path: str | os.PathLike) -> Path:
        self.run("import", "-window", "root", str(path), timeout=60)
        return Path(path)

    def pixels(self, x: int, y: int, width: int, height: int) -> list[tuple[int, int, int]]:
        """The colours (r, g, b) of a screen rectangle, row by row."""
        done = subprocess.run(["import", "-window", "root", "-crop", f"{width}x{height}+{x}+{y}",
                               "-depth", "8", "rgb:-"], env=self._tool_env(),
                              stdin=subprocess.DEVNULL, capture_output=True, timeout=scaled(60))
        data = done.stdout
        if done.returncode != 0 or len(data) < 3 * width * height:
            raise HarnessError(f"import could not read {width}x{height}+{x}+{y}: "
                               f"{done.stderr.decode(errors='replace')}")
        return [(data[i], data[i + 1], data[i + 2]) for i in range(0, 3 * width * height, 3)]

    def pixel(self, x: int, y: int) -> tuple[int, int, int]:
        """The colour (r, g, b) shown at (x, y) on the screen."""
        return self.pixels(x, y, 1, 1)[0]

    def clipboard(self, selection: str = "clipboard") -> str | None:
        """The text the selection holds, None when nobody owns it."""
        done = subprocess.run(["xclip", "-selection", selection, "-o"], env=self._tool_env(),
                              stdin=subprocess.DEVNULL, capture_output=True, timeout=scaled(20))
        return done.stdout.decode(errors="replace") if done.returncode == 0 else None

    def set_clipboard(self, text: str, selection: str = "clipboard") -> None:
        """Makes xclip own the selection with text (it serves it from the background until
        another client takes the selection or the display ends)."""
        subprocess.run(["xclip", "-selection", selection, "-i"], input=text.encode(),
                       env=self._tool_env(), stdout=subprocess.DEVNULL,
                       stderr=subprocess.DEVNULL, timeout=scaled(20), check=True)


class _XResClientIdSpec(ctypes.Structure):
    _fields_ = [("client", ctypes.c_ulong), ("mask", ctypes.c_uint)]


class _XResClientIdValue(ctypes.Structure):
    _fields_ = [("client_id", _XResClientIdSpec), ("length", ctypes.c_long),
                ("value", ctypes.c_void_p)]


class _XResClients:
    """Asks the X server which process owns a window (X-Resource 1.2 client ids)."""

    _PID_MASK = 1 << 1

    def __init__(self, x11, xres, connection):
        self._x11, self._xres, self._connection = x11, xres, connection

    @classmethod
    def open(cls, display: Display) -> "_XResClients | None":
        x11_name, xres_name = ctypes.util.find_library("X11"), ctypes.util.find_library("XRes")
        if not x11_name or not xres_name:
            return None
        x11, xres = ctypes.CDLL(x11_name), ctypes.CDLL(xres_name)
        x11.XOpenDisplay.restype = ctypes.c_void_p
        x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
        x11.XCloseDisplay.argtypes = [ctypes.c_void_p]
        xres.XResQueryClientIds.argtypes = [
            ctypes.c_void_p, ctypes.c_long, ctypes.POINTER(_XResClientIdSpec),
            ctypes.POINTER(ctypes.c_long), ctypes.POINTER(ctypes.POINTER(_XResClientIdValue))]
        xres.XResGetClientPid.argtypes = [ctypes.POINTER(_XResClientIdValue)]
        xres.XResClientIdsDestroy.argtypes = [ctypes.c_long,
                                              ctypes.POINTER(_XResClientIdValue)]
        # Xlib reads the authority file's name from the environment only.
        saved = os.environ.get("XAUTHORITY")
        os.environ["XAUTHORITY"] = display.xauthority
        try:
            connection = x11.XOpenDisplay(display.name.encode())
        finally:
            if saved is None:
                del os.environ["XAUTHORITY"]
            else:
                os.environ["XAUTHORITY"] = saved
        return cls(x11, xres, connection) if connection else None

    def pid(self, wid: int) -> int | None:
        wanted = _XResClientIdSpec(wid, self._PID_MASK)
        count = ctypes.c_long(0)
        values = ctypes.POINTER(_XResClientIdValue)()
        if self._xres.XResQueryClientIds(self._connection, 1, ctypes.byref(wanted),
                                         ctypes.byref(count), ctypes.byref(values)) != 0:
            return None
        try:
            for i in range(count.value):
                pid = self._xres.XResGetClientPid(ctypes.byref(values[i]))
                if pid > 0:
                    return pid
            return None
        finally:
            self._xres.XResClientIdsDestroy(count, values)

    def close(self) -> None:
        self._x11.XCloseDisplay(self._connection)


class WindowHandle:
    """A display's window by its id there: equal when the kind of handle and the id are."""

    def __init__(self, display, window_id):
        self.display = display
        self.id = window_id

    def __repr__(self) -> str:
        return f"{type(self).__name__}({self.id})"

    def __eq__(self, other) -> bool:
        return type(other) is type(self) and other.id == self.id

    def __hash__(self) -> int:
        return hash(self.id)


class Window(WindowHandle):
    """One X window of a display, read through xwininfo and xprop."""

    def __repr__(self) -> str:
        return f"Window({self.id:#x})"

    def _xprop(self, *names: str) -> str:
        done = subprocess.run(["xprop", "-id", str(self.id), *names],
                              env=self.display._tool_env(), stdin=subprocess.DEVNULL,
                              capture_output=True, timeout=scaled(20))
        if done.returncode != 0:
            raise HarnessError(f"xprop on {self!r}: {done.stderr.decode(errors='replace')}")
        return done.stdout.decode(errors="replace")

    def _xwininfo(self) -> str:
        done = subprocess.run(["xwininfo", "-id", str(self.id)], env=self.display._tool_env(),
                              stdin=subprocess.DEVNULL, capture_output=True,
                              timeout=scaled(20))
        if done.returncode != 0:
            raise HarnessError(f"xwininfo on {self!r}: {done.stderr.decode(errors='replace')}")
        return done.stdout.decode(errors="replace")

    def property(self, name: str) -> str | None:
        """The raw value part of one property, None when it is not set."""
        return _property_value(self._xprop(name))

    def strings(self, name: str) -> list[str] | None:
        """A text property's strings (WM_CLASS gives two)."""
        value = self.property(name)
        if value is None:
            return None
        return [_unescape(s) for s in _QUOTED.findall(value)]

    def net_wm_name(self) -> str | None:
        values = self.strings("_NET_WM_NAME")
        return values[0] if values else None

    def wm_class(self) -> tuple[str, str] | None:
        values = self.strings("WM_CLASS")
        return (values[0], values[1]) if values and len(values) >= 2 else None

    def pid(self) -> int | None:
        value = self.property("_NET_WM_PID")
        return int(value) if value and value.strip().isdigit() else None

    def net_wm_state(self) -> set[str]:
        value = self.property("_NET_WM_STATE") or ""
        return {token.strip() for token in value.split(",") if token.strip()}

    def icon_sizes(self) -> list[tuple[int, int]]:
        """The sizes of the icons in _NET_WM_ICON."""
        out = self._xprop("_NET_WM_ICON")
        return [(int(w), int(h)) for w, h in re.findall(r"Icon \((\d+) x (\d+)\)", out)]

    def allowed_actions(self) -> set[str]:
        """What the window manager lets the user do with the window (_NET_WM_ALLOWED_ACTIONS)."""
        value = self.property("_NET_WM_ALLOWED_ACTIONS") or ""
        return {token.strip() for token in value.split(",") if token.strip()}

    def normal_hints(self) -> dict[str, object]:
        """WM_NORMAL_HINTS as xprop shows them: {"program specified minimum size": (w, h),
        "window gravity": "NorthWest", ...}; sizes and locations as pairs of ints."""
        out = self._xprop("WM_NORMAL_HINTS")
        hints: dict[str, object] = {}
        for line in out.splitlines()[1:]:
            if ":" not in line:
                continue
            key, value = (part.strip() for part in line.split(":", 1))
            pair = re.fullmatch(r"(-?\d+)\s*(?:by|,)\s*(-?\d+)", value)
            hints[key] = (int(pair.group(1)), int(pair.group(2))) if pair else value
        return hints

    def frame_extents(self) -> tuple[int, int, int, int] | None:
        """(left, right, top, bottom) of the decorations the window manager added."""
        value = self.property("_NET_FRAME_EXTENTS")
        numbers = re.findall(r"\d+", value or "")
        return tuple(int(n) for n in numbers[:4]) if len(numbers) >= 4 else None  # type: ignore

    def info(self) -> dict[str, str]:
        out = self._xwininfo()
        return {k.strip(): v.strip() for k, v in
                (line.split(":", 1) for line in out.splitlines() if ":" in line)}

    def is_viewable(self) -> bool:
        return self.info().get("Map State") == "IsViewable"

    def client_area(self) -> Geometry:
        """Position on the screen and size of the window's own area (no decorations)."""
        info = self.info()
        return Geometry(int(info["Absolute upper-left X"]), int(info["Absolute upper-left Y"]),
                        int(info["Width"]), int(info["Height"]))

    def frame(self) -> Geometry:
        """The client area plus the window manager's decorations."""
        area = self.client_area()
        left, right, top, bottom = self.frame_extents() or (0, 0, 0, 0)
        return Geometry(area.x - left, area.y - top, area.width + left + right,
                        area.height + top + bottom)

    def close(self) -> None:
        """Asks the window manager to close the window (it sends WM_DELETE_WINDOW)."""
        self.display.run("wmctrl", "-i", "-c", hex(self.id))

    def activate(self) -> None:
        self.display.run("xdotool", "windowactivate", "--sync", str(self.id))

    def resize(self, width: int, height: int) -> None:
        """Asks for a new client-area size through the window manager."""
        self.display.run("wmctrl", "-i", "-r", hex(self.id), "-e", f"0,-1,-1,{width},{height}")

    def click(self, x: int, y: int, button: int = 1) -> None:
        """Clicks at (x, y) inside the client area."""
        area = self.client_area()
        self.display.click(area.x + x, area.y + y, button)

    def key(self, *keys: str) -> None:
        """Focuses the window and sends key strokes through XTEST."""
        self.activate()
        self.display.key(*keys)

    def type_text(self, text: str) -> None:
        self.activate()
        self.display.type_text(text)


# --- per-test user directories -----------------------------------------------------------------


class UserDirs:
    """A fresh HOME and XDG base-directory tree under root."""

    def __init__(self, root: str | os.PathLike):
        self.root = Path(root)
        self.home = self.root / "home"
        self.data = self.home / ".local" / "share"
        self.cache = self.home / ".cache"
        self.config = self.home / ".config"
        self.runtime = self.root / "run"
        for path in (self.data, self.cache, self.config):
            path.mkdir(parents=True, exist_ok=True)
        self.runtime.mkdir(mode=0o700, exist_ok=True)
        os.chmod(self.runtime, 0o700)

    def env(self) -> dict[str, str]:
        return {"HOME": str(self.home), "XDG_DATA_HOME": str(self.data),
                "XDG_CACHE_HOME": str(self.cache), "XDG_CONFIG_HOME": str(self.config),
                "XDG_RUNTIME_DIR": str(self.runtime)}

    def unreachable_bus(self) -> str:
        return f"unix:path={self.root / 'no-session-bus'}"


class SessionBus:
    """A D-Bus session bus of its own, for clients that should meet each other. policy: extra
    <policy> elements for the bus's configuration (e.g. to refuse a name)."""

    def __init__(self, dirs: UserDirs, policy: str = ""):
        self._dirs = dirs
        self._policy = policy
        self._process: subprocess.Popen | None = None
        self.address: str | None = None

    def __enter__(self) -> "SessionBus":
        self.start()
        return self

    def __exit__(self, *exc) -> None:
        self.stop()

    def start(self) -> None:
        daemon = _require("dbus-daemon")
        config = ["--session"]
        if self._policy:
            path = self._dirs.root / "session-bus.conf"
            path.write_text(
                "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration "
                "1.0//EN\" \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
                "<busconfig><type>session</type><auth>EXTERNAL</auth>"
                "<listen>unix:tmpdir=/tmp</listen>"
                "<policy context=\"default\"><allow send_destination=\"*\" eavesdrop=\"true\"/>"
                "<allow eavesdrop=\"true\"/><allow own=\"*\"/></policy>"
                f"{self._policy}</busconfig>\n")
            config = [f"--config-file={path}"]
        read_end, write_end = os.pipe()
        try:
            self._process = subprocess.Popen(
                [daemon, *config, "--nofork", "--nopidfile",
                 f"--address=unix:dir={self._dirs.runtime}", f"--print-address={write_end}"],
                pass_fds=(write_end,), env={"PATH": os.environ.get("PATH", ""),
                                            **self._dirs.env()},
                stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                start_new_session=True)
            os.close(write_end)
            write_end = -1
            self.address = _read_line_from_fd(read_end, scaled(20), "dbus-daemon's address")
        finally:
            if write_end >= 0:
                os.close(write_end)
            os.close(read_end)

    def stop(self) -> None:
        if self._process is not None and self._process.poll() is None:
            _end_process_group(self._process, scaled(10))
        self._process = None


# --- loopback HTTP server ----------------------------------------------------------------------


@dataclass
class Page:
    body: bytes
    content_type: str = "text/html; charset=utf-8"
    status: int = 200
    headers: Mapping[str, str] = field(default_factory=dict)


@dataclass
class Request:
    method: str
    path: str
    headers: dict[str, str]
    body: bytes


Handler = Callable[[Request], Page]


class ProbeServer:
    """Serves registered pages on 127.0.0.1 and records requests and page reports."""

    REPORT_PATH = "/report"

    def __init__(self):
        self._pages: dict[str, Page | Handler] = {}
        self._cond = threading.Condition()
        self.requests: list[Request] = []
        self.reports: list[dict] = []
        server = self

        class _Handler(http.server.BaseHTTPRequestHandler):
            protocol_version = "HTTP/1.1"

            def log_message(self, *args):  # keep test output clean
                pass

            def _record(self) -> Request:
                length = int(self.headers.get("Content-Length") or 0)
                body = self.rfile.read(length) if length else b""
                request = Request(self.command, self.path, dict(self.headers.items()), body)
                with server._cond:
                    server.requests.append(request)
                    server._cond.notify_all()
                return request

            def _send(self, page: Page) -> None:
                self.send_response(page.status)
                self.send_header("Content-Type", page.content_type)
                self.send_header("Content-Length", str(len(page.body)))
                self.send_header("Cache-Control", "no-store")
                self.send_header("Access-Control-Allow-Origin", "*")
                for name, value in page.headers.items():
                    self.send_header(name, value)
                self.end_headers()
                if self.command != "HEAD":
                    self.wfile.write(page.body)

            def _serve(self) -> None:
                request = self._record()
                if request.method == "POST" and request.path == server.REPORT_PATH:
                    self._send(server._take_report(request))
                    return
                if request.method == "OPTIONS":
                    self._send(Page(b"", "text/plain", 204, {
                        "Access-Control-Allow-Methods": "GET, POST, OPTIONS",
                        "Access-Control-Allow-Headers": "*"}))
                    return
                entry = server._pages.get(request.path.split("?", 1)[0])
                if entry is None:
                    self._send(Page(b"not found", "text/plain", 404))
                else:
                    self._send(entry(request) if callable(entry) else entry)

            do_GET = do_POST = do_HEAD = do_OPTIONS = do_PUT = do_DELETE = _serve

        self._httpd = http.server.ThreadingHTTPServer(("127.0.0.1", 0), _Handler)
        self._httpd.daemon_threads = True
        self.port = self._httpd.server_address[1]
        self._thread = threading.Thread(target=self._httpd.serve_forever, name="probe-server",
                                        daemon=True)
        self._thread.start()

    def close(self) -> None:
        self._httpd.shutdown()
        self._httpd.server_close()
        self._thread.join(scaled(10))

    def __enter__(self) -> "ProbeServer":
        return self

    def __exit__(self, *exc) -> None:
        self.close()

    @property
    def origin(self) -> str:
        return f"http://127.0.0.1:{self.port}"

    def url(self, path: str = "/") -> str:
        return self.origin + path

    def add(self, path: str, body: str | bytes | Handler, *, content_type: str | None = None,
            status: int = 200, headers: Mapping[str, str] | None = None) -> str:
        """Serves body at path (the query is ignored when matching); returns the page's URL.
        body may be a function of the Request that returns a Page."""
        if callable(body):
            self._pages[path] = body
        else:
            data = body.encode() if isinstance(body, str) else body
            self._pages[path] = Page(data, content_type or "text/html; charset=utf-8", status,
                                     dict(headers or {}))
        return self.url(path)

    def report_script(self) -> str:
        """A <script> that defines vaskReport(name, data), which posts a report to this server
        from a page of any origin."""
        return ("<script>function vaskReport(name, data) { return fetch(" +
                json.dumps(self.url(self.REPORT_PATH)) +
                ", {method: 'POST', mode: 'cors', keepalive: true, headers: {'Content-Type': "
                "'text/plain'}, body: JSON.stringify({name: name, data: data})}); }</script>")

    def probe_page(self, name: str, expression: str = "location.href", head: str = "") -> str:
        """A page that reports `expression` under name as soon as it runs."""
        return (f"<!doctype html><html><head><meta charset='utf-8'>{head}"
                f"{self.report_script()}</head><body><p>{name}</p>"
                f"<script>vaskReport({json.dumps(name)}, {expression});</script></body></html>")

    def _take_report(self, request: Request) -> Page:
        try:
            report = json.loads(request.body.decode())
            if not isinstance(report, dict) or not isinstance(report.get("name"), str):
                raise ValueError("a report is an object with a string name")
        except ValueError as error:
            return Page(str(error).encode(), "text/plain", 400)
        with self._cond:
            self.reports.append(report)
            self._cond.notify_all()
        return Page(b"{}", "application/json")

    def wait_for_report(self, name: str, timeout: float = 20, index: int = 0):
        """The data of the index-th report named name; AssertionError after timeout."""

        def found():
            matches = [r for r in self.reports if r["name"] == name]
            return matches[index] if len(matches) > index else None

        with self._cond:
            if not self._cond.wait_for(lambda: found() is not None, scaled(timeout)):
                raise AssertionError(
                    f"no report {name!r} within {scaled(timeout):.1f} s; reports: "
                    f"{[r['name'] for r in self.reports]}; requests: "
                    f"{[(r.method, r.path) for r in self.requests]}")
            return found().get("data")

    def wait_for_request(self, predicate: Callable[[Request], bool], timeout: float = 20,
                         what: str = "a request") -> Request:
        with self._cond:
            matched: list[Request] = []

            def any_match():
                matched[:] = [r for r in self.requests if predicate(r)]
                return bool(matched)

            if not self._cond.wait_for(any_match, scaled(timeout)):
                raise AssertionError(f"no {what} within {scaled(timeout):.1f} s; requests: "
                                     f"{[(r.method, r.path) for r in self.requests]}")
            return matched[0]

    def assert_quiet(self, within: float) -> None:
        """Asserts that no request at all arrives within `within` seconds. A negative check has
        no event to wait for; this waits on the condition variable with that bound."""
        with self._cond:
            if self._cond.wait_for(lambda: bool(self.requests), scaled(within)):
                raise AssertionError(f"unexpected request(s): "
                                     f"{[(r.method, r.path) for r in self.requests]}")


# --- the client --------------------------------------------------------------------------------


def client_path() -> str:
    path = os.environ.get(CLIENT_VARIABLE)
    if not path:
        raise unittest.SkipTest(f"{CLIENT_VARIABLE} is not set (CTest sets it to the built client)")
    if not os.access(path, os.X_OK):
        raise HarnessError(f"{CLIENT_VARIABLE}={path} is not an executable")
    return path


def free_port() -> int:
    """A loopback port nothing listens on now."""
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def end_group(process: subprocess.Popen) -> None:
    """Ends a process started in its own session, with whatever it started (also what outlives
    it there, such as a driver a snippet started)."""
    for sig in (signal.SIGTERM, signal.SIGKILL):
        try:
            os.killpg(process.pid, sig)
        except ProcessLookupError:
            break
        try:
            process.wait(scaled(10))
        except subprocess.TimeoutExpired:
            pass
    process.wait()


def webdriver_env(display, dirs: "UserDirs", url: str) -> dict[str, str]:
    """What WebKitWebDriver and the client it starts run with: automation on, the test's own
    directories and display, no session bus, and the run's sanitizer settings."""
    env = {"PATH": os.environ.get("PATH", "/usr/bin:/bin"), "LANG": LOCALE,
           **display.client_env(dirs), **dirs.env(),
           "DBUS_SESSION_BUS_ADDRESS": dirs.unreachable_bus(),
           "VASK_OPS_AUTOMATION": "true", "VASK_OPS_APP_URL": url,
           **{k: os.environ[k] for k in ("ASAN_OPTIONS", "UBSAN_OPTIONS", "LSAN_OPTIONS")
              if k in os.environ}}
    if SANDBOX_UNAVAILABLE is not None:
        env[SANDBOX_OFF_VARIABLE] = "1"
    return env


def start_webdriver(dirs: "UserDirs", port: int, env: dict[str, str]) -> subprocess.Popen:
    """WebKitWebDriver on a loopback port, in a session of its own, logging to driver.log."""
    driver = shutil.which("WebKitWebDriver")
    if driver is None:
        raise HarnessError("WebKitWebDriver (webkit2gtk-driver) is not installed")
    with open(dirs.root / "driver.log", "wb") as log:
        return subprocess.Popen([driver, f"--port={port}", "--host=127.0.0.1"], env=env,
                                stdin=subprocess.DEVNULL, stdout=log, stderr=log,
                                start_new_session=True)


def loopback_client_path() -> str:
    """The client built with a loopback address as its built-in default, for tests that show
    the built-in address: the real default would have the machine's resolver ask outside."""
    path = os.environ.get(LOOPBACK_CLIENT_VARIABLE)
    if not path:
        raise HarnessError(f"{LOOPBACK_CLIENT_VARIABLE} is not set (CTest sets it to the "
                           "client built with a loopback default)")
    if not os.access(path, os.X_OK):
        raise HarnessError(f"{LOOPBACK_CLIENT_VARIABLE}={path} is not an executable")
    return path


def _end_process_group(process: subprocess.Popen, grace: float) -> None:
    """SIGTERM to the process's group, SIGKILL after grace seconds; reaps the process."""
    for sig in (signal.SIGTERM, signal.SIGKILL):
        try:
            os.killpg(process.pid, sig)
        except ProcessLookupError:
            pass
        try:
            process.wait(grace)
            break
        except subprocess.TimeoutExpired:
            continue
    try:  # whatever of the group is left (web and network processes)
        os.killpg(process.pid, signal.SIGKILL)
    except ProcessLookupError:
        pass


def _children(pid: int) -> list[int]:
    found: list[int] = []
    try:
        for task in os.listdir(f"/proc/{pid}/task"):
            with open(f"/proc/{pid}/task/{task}/children") as f:
                found += [int(p) for p in f.read().split()]
    except OSError:
        pass
    return found


class Client:
    """One run of the client under test."""

    def __init__(self, display: Display, dirs: UserDirs, *,
                 url: str | bytes | None | object = _UNSET, args: Iterable[str] = (),
                 bus: "str | SessionBus" = "none",
                 env: Mapping[str, str | bytes] | None = None, executable: str | None = None,
                 logdir: str | os.PathLike | None = None, name: str = "client"):
        """url: VASK_OPS_APP_URL (text, raw bytes, or None for absent). bus: "none" (an
        unreachable session bus), "private" (dbus-run-session) or a SessionBus. env: extra
        variables, which win over the harness's own."""
        if url is _UNSET:
            raise TypeError("say url=None to start the client without VASK_OPS_APP_URL")
        self.display = display
        self.dirs = dirs
        self.executable = executable or client_path()
        self.name = name
        logdir = Path(logdir or dirs.root)
        self.stdout_path = logdir / f"{name}.stdout"
        self.stderr_path = logdir / f"{name}.stderr"

        environ: dict[bytes, bytes] = {}

        def put(key: str, value: str | bytes) -> None:
            environ[key.encode()] = value if isinstance(value, bytes) else value.encode()

        put("PATH", os.environ.get("PATH", "/usr/local/bin:/usr/bin:/bin"))
        put("LANG", LOCALE)
        # Started as the desktop's launcher starts a program, with what it hands over.
        for key, value in {**display.client_env(dirs), **dirs.env(),
                           **display.activation_env()}.items():
            put(key, value)
        if isinstance(bus, SessionBus):
            assert bus.address, "bus not started"
            put("DBUS_SESSION_BUS_ADDRESS", bus.address)
        elif bus == "none":
            put("DBUS_SESSION_BUS_ADDRESS", dirs.unreachable_bus())
        elif bus != "private":
            raise ValueError(f"bus must be 'none', 'private' or a SessionBus, not {bus!r}")
        for key in ("ASAN_OPTIONS", "UBSAN_OPTIONS", "LSAN_OPTIONS"):
            if key in os.environ:
                put(key, os.environ[key])
        if SANDBOX_UNAVAILABLE is not None:
            put(SANDBOX_OFF_VARIABLE, "1")
        if url is not None:
            put(URL_VARIABLE, url)  # type: ignore[arg-type]
        for key, value in (env or {}).items():
            put(key, value)
        self.environ = environ

        argv = [self.executable, *args]
        if bus == "private":
            argv = [_require("dbus-run-session"), "--", *argv]
        self.argv = argv
        self._private_bus = bus == "private"
        with open(self.stdout_path, "wb") as out, open(self.stderr_path, "wb") as err:
            self.process = subprocess.Popen(argv, env=environ, stdin=subprocess.DEVNULL,
                                            stdout=out, stderr=err, start_new_session=True)
        self._pid: int | None = None if self._private_bus else self.process.pid

    @property
    def pid(self) -> int:
        """The client's own process id (under dbus-run-session, its child)."""
        if self._pid is None:
            target = os.path.realpath(self.executable)

            def find():
                for child in _children(self.process.pid):
                    try:
                        if os.path.realpath(f"/proc/{child}/exe") == target:
                            return child
                    except OSError:
                        continue
                if self.process.poll() is not None:
                    raise HarnessError("the client ended before its process could be found")
                return None

            self._pid = poll(find, scaled(20), "the client process under dbus-run-session")
        return self._pid

    @property
    def returncode(self) -> int | None:
        return self.process.poll()

    def wait_exit(self, timeout: float = 30) -> int:
        """Waits for the client to end and returns its exit status (negative: killed by that
        signal). AssertionError when it is still running after timeout."""
        try:
            return self.process.wait(scaled(timeout))
        except subprocess.TimeoutExpired:
            raise AssertionError(f"{self.name} still running after {scaled(timeout):.1f} s; "
                                 f"stderr so far: {self.stderr_text()!r}") from None

    def stdout(self) -> bytes:
        return self.stdout_path.read_bytes()

    def stderr(self) -> bytes:
        return self.stderr_path.read_bytes()

    def stderr_text(self) -> str:
        return self.stderr().decode(errors="replace")

    def own_stderr(self) -> bytes:
        """Standard error without the engine's helper processes' GLib log records.

        The web and network processes share the client's stderr; their records name their own
        process id (inside the sandbox's namespace, often a small one), never the client's.
        """
        kept: list[bytes] = []
        for line in self.stderr().split(b"\n"):
            match = _GLIB_RECORD.match(line)
            if match and int(match.group(1)) != self.pid:
                if kept and kept[-1] == b"":
                    kept.pop()  # GLib puts a blank line before each record
                continue
            kept.append(line)
        return b"\n".join(kept)

    def windows(self) -> list[Window]:
        """The viewable managed windows that belong to this client."""
        return self.display.client_windows(self.pid)

    def wait_window(self, timeout: float = 30, predicate: Callable[[Window], bool] | None = None
                    ) -> Window:
        """The client's first managed, viewable window (that satisfies predicate). Fails early
        when the client ends first."""
        pid = self.pid

        def find():
            if self.process.poll() is not None:
                raise AssertionError(f"{self.name} ended with status {self.process.returncode} "
                                     f"before showing a window; stderr: {self.stderr_text()!r}")
            for window in self.display.client_windows(pid):
                try:
                    if (window.frame_extents() is not None
                            and (predicate is None or predicate(window))):
                        return window
                except HarnessError:
                    continue
            return None

        return poll(find, scaled(timeout), f"a window of {self.name}")

    def descendants(self) -> list[tuple[int, list[str]]]:
        """(pid, argv) of every process below the client: web, network and sandbox processes."""
        found, queue = [], _children(self.pid)
        while queue:
            pid = queue.pop(0)
            try:
                with open(f"/proc/{pid}/cmdline", "rb") as f:
                    argv = [a.decode(errors="replace") for a in f.read().split(b"\0") if a]
            except OSError:
                continue
            found.append((pid, argv))
            queue += _children(pid)
        return found

    def stop(self) -> None:
        """Ends the client (and its web processes) if it is still running."""
        _end_process_group(self.process, scaled(5))


# --- unittest glue -----------------------------------------------------------------------------


class ClientTestCase(unittest.TestCase):
    """One Display per class; per test a UserDirs tree (self.dirs) and a ProbeServer
    (self.server). self.start_client(...) starts the client on them."""

    display: Display

    @classmethod
    def setUpClass(cls) -> None:
        super().setUpClass()
        cls.display = make_display()
        cls.display.start()

    @classmethod
    def tearDownClass(cls) -> None:
        cls.display.stop()
        super().tearDownClass()

    def setUp(self) -> None:
        super().setUp()
        self._root = Path(tempfile.mkdtemp(prefix="vask-e2e-"))
        self.dirs = UserDirs(self._root)
        self.server = ProbeServer()
        self.clients: list[Client] = []
        self.addCleanup(self._clean_up)

    def start_client(self, *, url: str | bytes | None | object = _UNSET, **options) -> Client:
        """A Client on this test's display, directories and logs (see Client for options)."""
        options.setdefault("name", f"client{len(self.clients) + 1}")
        client = Client(self.display, self.dirs, url=url, **options)
        self.clients.append(client)
        return client

    def _failed(self) -> bool:
        # unittest offers no public "has this test failed" to a cleanup; Python 3.11 reports
        # failures to the result at once, older versions collect them in outcome.errors.
        outcome = getattr(self, "_outcome", None)
        if outcome is None:
            return False
        if any(exc_info is not None for _, exc_info in getattr(outcome, "errors", [])):
            return True
        result = getattr(outcome, "result", None)
        reported = [*getattr(result, "failures", []), *getattr(result, "errors", [])]
        return any(test is self or getattr(test, "test_case", None) is self
                   for test, _ in reported)

    def _clean_up(self) -> None:
        if self._failed():
            self._keep_evidence()
        for client in self.clients:
            client.stop()
        self.server.close()
        shutil.rmtree(self._root, ignore_errors=True)

    def _keep_evidence(self) -> None:
        target = Path(os.environ.get("VASK_E2E_ARTIFACTS") or tempfile.gettempdir())
        test_id = self.id()
        if test_id.startswith("__main__."):
            test_id = Path(sys.argv[0]).stem + test_id[len("__main__"):]
        target = target / test_id
        try:
            target.mkdir(parents=True, exist_ok=True)
            self.display.screenshot(target / "screen.png")
        except (OSError, HarnessError, subprocess.TimeoutExpired) as error:
            print(f"harness: no screenshot: {error}", file=sys.stderr)
        for client in self.clients:
            for path in (client.stdout_path, client.stderr_path):
                if path.exists():
                    shutil.copy(path, target / path.name)
            print(f"--- {client.name} ({' '.join(client.argv)}) status {client.returncode}, "
                  f"stderr:\n{client.stderr_text()}", file=sys.stderr)
        print(f"harness: evidence kept in {target}", file=sys.stderr)


def _dump_tracebacks_before_the_timeout() -> None:
    """CTest kills a file that runs past its timeout (VASK_E2E_CTEST_TIMEOUT seconds) without
    a word from it: shortly before, every thread's traceback goes to standard error."""
    timeout = float(os.environ.get("VASK_E2E_CTEST_TIMEOUT") or 0)
    if timeout > 0:
        faulthandler.dump_traceback_later(max(timeout - 15, timeout * 0.9), exit=False)


def main() -> None:
    """Runs the calling test module's tests verbosely (what CTest runs)."""
    if ON_WAYLAND:
        from wayland_display import run_as_test_user
        run_as_test_user()
    faulthandler.enable()
    _dump_tracebacks_before_the_timeout()
    unittest.main(module="__main__", verbosity=2)
