# SPDX-License-Identifier: MIT
"""The harness's KDE display: a headless KWin (kwin_wayland --virtual) with one 1920x1200
output and XWayland, the compositor of KDE Plasma's Wayland session. KWin decorates windows on
the server side, as openbox does.

The installed kwin_wayland carries a file capability that this sandbox cannot grant (its exec
fails with EPERM): the display runs a copy of it, which has none. KWin runs as the test user
with a private runtime directory and its own session bus, and without its permission checks
(KWIN_WAYLAND_NO_PERMISSION_CHECKS), so the input helper may use its fake input device.

Keys and clicks come from vask-wl-input through KWin's fake input protocol; window facts and
moves, resizes, focus and closing through KWin scripts loaded over D-Bus, which print their
answer into KWin's log. The virtual back end paints in software and offers no screenshot, so a
check that reads pixels is skipped here, saying so.
"""

from __future__ import annotations

import json
import os
import shlex
import shutil
import subprocess
import tempfile
import unittest
from pathlib import Path

import harness
from gnome_display import _BUS_CONFIG
from wayland_display import CompositorWindow, WaylandDisplay

_NO_PIXELS = "KWin's virtual back end offers no screenshot to read pixels from"
_NO_CLIPBOARD = ("wl-clipboard does not read KWin's clipboard reliably here (an empty clipboard "
                 "leaves wl-paste waiting; a copy in the client did not show)")

# The window facts every query starts from.
_FACTS_JS = r"""
const vaskFact = c => {
  // Without the desktop's decoration plugin KWin draws no frame: the window is its area.
  const f = c.frameGeometry, g = c.clientGeometry || f;
  return {id: c.internalId.toString(), pid: c.pid, title: c.caption,
          wm_class: String(c.resourceClass), instance: String(c.resourceName),
          xwayland: c.windowId > 0, wid: c.windowId || 0, rect: [f.x, f.y, f.width, f.height],
          client: [g.x, g.y, g.width, g.height], focused: c.active, fullscreen: c.fullScreen,
          minimized: c.minimized, showing: !c.minimized && !c.deleted,
          menu: !!(c.popupWindow || c.popupMenu || c.dropdownMenu),
          normal: !!(c.normalWindow || c.dialog)};
};
const vaskById = id => workspace.clientList().find(c => c.internalId.toString() === id);
"""


class KWinDisplay(WaylandDisplay):
    """A private headless KWin. Use as a context manager or start()/stop()."""

    server = "wayland"
    compositor = "kwin"
    client_side_decorations = False

    def __init__(self, size: tuple[int, int] = harness.SCREEN_SIZE, scale: float = 1):
        super().__init__(size, scale)
        self._processes: list[subprocess.Popen] = []
        self._session_bus: str | None = None
        self._queries = 0
        self._xauthority = ""

    def start(self) -> None:
        if self.scale != 1:
            raise unittest.SkipTest("the KDE display runs at scale 1 only")
        installed = harness._require("kwin_wayland")
        self._dir = Path(tempfile.mkdtemp(prefix="vask-kwin-"))
        self.runtime.mkdir(mode=0o700)
        kwin = self._dir / "kwin_wayland"
        shutil.copyfile(installed, kwin)  # the bytes, without the file capability
        kwin.chmod(0o755)
        ready = self._dir / "ready"
        os.mkfifo(ready)
        # KWin starts the programs it is given once its session is up, with its variables.
        report = self._dir / "report-ready"
        report.write_text('#!/bin/sh\nprintf "%s %s %s\\n" "$WAYLAND_DISPLAY" "${DISPLAY:-}" '
                          '"${XAUTHORITY:-}" > ' +
                          shlex.quote(str(ready)) + "\n")
        report.chmod(0o755)
        fd = os.open(ready, os.O_RDONLY | os.O_NONBLOCK)
        try:
            self._session_bus = self._start_bus()
            width, height = self.pixel_size
            env = {**self._base_env(), "KWIN_WAYLAND_NO_PERMISSION_CHECKS": "1",
                   "QT_LOGGING_RULES": "kwin_scripting.debug=true", "XDG_SESSION_TYPE": "wayland",
                   "XDG_CURRENT_DESKTOP": "KDE"}
            with open(self._dir / "kwin.log", "wb") as log:
                self._processes.append(subprocess.Popen(
                    [str(kwin), "--virtual", "--width", str(width), "--height", str(height),
                     "--socket", "wayland-0", "--xwayland", str(report)], env=env,
                    stdin=subprocess.DEVNULL, stdout=log, stderr=log, start_new_session=True))
            line = harness._read_line_from_fd(fd, harness.scaled(60), "KWin to start")
            fields = line.split(" ")
            self.name = str(self.runtime / fields[0])
            self.x_display = fields[1] if len(fields) > 1 and fields[1] else None
            self._xauthority = fields[2] if len(fields) > 2 else ""
            self.run("gdbus", "wait", "--session", "--timeout", str(int(harness.scaled(30))),
                     "org.kde.KWin", timeout=40)
            self._start_input()
        except BaseException:
            self.stop()
            raise
        finally:
            os.close(fd)

    def _base_env(self) -> dict[str, str]:
        assert self._dir is not None
        env = {"PATH": os.environ.get("PATH", "/usr/bin:/bin"), "LANG": harness.LOCALE,
               "HOME": str(self._dir), "XDG_RUNTIME_DIR": str(self.runtime),
               "XDG_CONFIG_HOME": str(self._dir / "config")}
        if self._session_bus:
            env["DBUS_SESSION_BUS_ADDRESS"] = self._session_bus
        return env

    def _start_bus(self) -> str:
        assert self._dir is not None
        config = self._dir / "session-bus.conf"
        config.write_text(_BUS_CONFIG.format(path=self._dir / "session_bus_socket"))
        read_end, write_end = os.pipe()
        try:
            self._processes.append(subprocess.Popen(
                [harness._require("dbus-daemon"), f"--config-file={config}", "--nofork",
                 "--nopidfile", f"--print-address={write_end}"], pass_fds=(write_end,),
                env=self._base_env(), stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                stderr=subprocess.DEVNULL, start_new_session=True))
            os.close(write_end)
            write_end = -1
            return harness._read_line_from_fd(read_end, harness.scaled(20),
                                              "the session bus's address")
        finally:
            if write_end >= 0:
                os.close(write_end)
            os.close(read_end)

    def stop(self) -> None:
        if self._input is not None:
            self._input.stdin.close()
            harness._end_process_group(self._input, harness.scaled(5))
            self._input.stdout.close()
            self._input.stderr.close()
            self._input = None
        for process in reversed(self._processes):
            if process.poll() is None:
                harness._end_process_group(process, harness.scaled(10))
        self._processes = []
        self._session_bus = None
        if self._dir is not None:
            shutil.rmtree(self._dir, ignore_errors=True)
            self._dir = None
        self.name = None

    def env(self) -> dict[str, str]:
        env = super().env()
        if self.x_display and self._xauthority:
            env["XAUTHORITY"] = self._xauthority
        return env

    def _tool_env(self) -> dict[str, str]:
        env = {**self._base_env(), "LC_ALL": harness.LOCALE}
        if self.name:
            env.update(self.env())
        return env

    # KWin scripts ---------------------------------------------------------------------------------

    def script(self, body: str):
        """Runs a KWin script whose last statement is `vaskAnswer(value)`; returns the value."""
        assert self._dir is not None
        self._queries += 1
        name = f"vask{self._queries}"
        marker = f"VASK-ANSWER-{self._queries} "
        path = self._dir / f"{name}.js"
        path.write_text(_FACTS_JS + f"const vaskAnswer = v => print({json.dumps(marker)} + "
                        "JSON.stringify(v === undefined ? null : v));\n" + body)
        log = self._dir / "kwin.log"
        offset = log.stat().st_size
        self.run("gdbus", "call", "--session", "--dest", "org.kde.KWin", "--object-path",
                 "/Scripting", "--method", "org.kde.kwin.Scripting.loadScript", str(path), name)
        try:
            self.run("gdbus", "call", "--session", "--dest", "org.kde.KWin", "--object-path",
                     "/Scripting", "--method", "org.kde.kwin.Scripting.start")

            def answer():
                with open(log, "rb") as f:
                    f.seek(offset)
                    text = f.read().decode(errors="replace")
                for line in text.split("\n")[:-1]:  # whole lines only: KWin may be mid-way
                    at = line.find(marker)
                    if at >= 0:
                        return [json.loads(line[at + len(marker):])]
                return None

            try:
                return harness.poll(answer, harness.scaled(10), f"KWin's script {name}")[0]
            except TimeoutError as error:
                errors = [line for line in log.read_text(errors="replace").splitlines()
                          if "kwin_scripting" in line and name in line]
                raise harness.HarnessError(f"{error}: {' '.join(errors[-3:])}") from None
        finally:
            self.run("gdbus", "call", "--session", "--dest", "org.kde.KWin", "--object-path",
                     "/Scripting", "--method", "org.kde.kwin.Scripting.unloadScript", name,
                     check=False)

    def _all(self) -> list[dict]:
        return self.script("vaskAnswer(workspace.clientList().map(vaskFact));")

    # windows --------------------------------------------------------------------------------------

    def views(self) -> list[dict]:
        return [w for w in self._all() if w["normal"]]

    def screen_size(self) -> tuple[int, int]:
        size = self.script("vaskAnswer([workspace.virtualScreenSize.width, "
                           "workspace.virtualScreenSize.height]);")
        return size[0], size[1]

    def managed_windows(self) -> list["KWinWindow"]:
        return [KWinWindow(self, w["id"]) for w in self.views()]

    def client_windows(self, pid: int) -> list["KWinWindow"]:
        return [KWinWindow(self, w["id"]) for w in self.views()
                if w["pid"] == pid and w["showing"] and w["rect"][2] > 0]

    def active_window(self) -> "KWinWindow | None":
        for w in self.views():
            if w["focused"]:
                return KWinWindow(self, w["id"])
        return None

    def wait_window(self, predicate, timeout: float, what: str = "a window") -> "KWinWindow":
        def find():
            for window in self.managed_windows():
                try:
                    if window.is_viewable() and predicate(window):
                        return window
                except harness.HarnessError:
                    continue
            return None

        return harness.poll(find, timeout, what)

    def popup_menus(self) -> list["KWinWindow"]:
        return [KWinWindow(self, w["id"]) for w in self._all()
                if w["menu"] and w["showing"] and w["rect"][2] > 0]

    # input ----------------------------------------------------------------------------------

    def key(self, *keys: str) -> None:
        """Key strokes, one at a time; while a menu is open each waits (at most 0.3 s) for the
        menus to follow it, as on GNOME: a menu takes the keyboard only for the latest key."""
        for stroke in keys:
            menus = self._menu_ids()
            super().key(stroke)
            if menus:
                try:
                    harness.poll(lambda: self._menu_ids() != menus, 0.3,
                                 f"the menus to follow {stroke}")
                except TimeoutError:
                    pass  # the stroke moved within a menu, which opens nothing

    def _menu_ids(self) -> set[str]:
        return {w["id"] for w in self._all() if w["menu"]}

    def activation_env(self) -> dict[str, str]:
        """What Plasma's launchers hand a program they start: an activation token from KWin.
        While another program's window is active KWin grants one only to a launcher it trusts
        (a desktop entry asking for window management), which the harness is not: then none."""
        token = self._input_answer("token vask-e2e")
        return {} if token.startswith("not-granted") else {"XDG_ACTIVATION_TOKEN": token}

    def clipboard(self, selection: str = "clipboard") -> str | None:
        raise unittest.SkipTest(_NO_CLIPBOARD)

    def set_clipboard(self, text: str, selection: str = "clipboard") -> None:
        raise unittest.SkipTest(_NO_CLIPBOARD)

    # pixels -----------------------------------------------------------------------------------

    def _grab(self, x: int, y: int, width: int, height: int) -> bytes:
        raise unittest.SkipTest(_NO_PIXELS)

    def screenshot(self, path: str | os.PathLike) -> Path:
        raise harness.HarnessError(_NO_PIXELS)


class KWinWindow(CompositorWindow):
    """One window KWin manages (a Wayland toplevel, or an X window through XWayland)."""

    def node(self) -> dict:
        for w in self.display._all():
            if w["id"] == self.id:
                return w
        raise harness.HarnessError(f"{self!r} is gone")

    def _act(self, statement: str) -> None:
        self.display.script(f"const c = vaskById({json.dumps(self.id)}); if (c) {{ {statement} }}"
                            " vaskAnswer(!!c);")

    def through_xwayland(self) -> bool:
        return self.node()["xwayland"]

    def net_wm_name(self) -> str | None:
        return self.node().get("title")

    def app_id(self) -> str | None:
        """The xdg toplevel's app_id (for an X window, its WM_CLASS class)."""
        node = self.node()
        if node["xwayland"]:
            found = self.wm_class()
            return found[1] if found else None
        return node.get("wm_class")

    def wm_class(self) -> tuple[str, str] | None:
        """An X window's WM_CLASS, read from XWayland (KWin lower-cases the class)."""
        node = self.node()
        if not node["xwayland"]:
            return None
        out = self.display.run("xprop", "-id", str(node["wid"]), "WM_CLASS")
        values = [harness._unescape(v) for v in harness._QUOTED.findall(out)]
        return (values[0], values[1]) if len(values) >= 2 else None

    def net_wm_state(self) -> set[str]:
        node = self.node()
        names = {"fullscreen": "_NET_WM_STATE_FULLSCREEN", "focused": "_NET_WM_STATE_FOCUSED",
                 "minimized": "_NET_WM_STATE_HIDDEN"}
        return {name for key, name in names.items() if node[key]}

    def is_viewable(self) -> bool:
        node = self.node()
        return bool(node["showing"] and node["rect"][2] > 0)

    def frame_extents(self) -> tuple[int, int, int, int]:
        node = self.node()
        (fx, fy, fw, fh), (cx, cy, cw, ch) = node["rect"], node["client"]
        return (cx - fx, fx + fw - cx - cw, cy - fy, fy + fh - cy - ch)

    def client_area(self) -> harness.Geometry:
        return harness.Geometry(*self.node()["client"])

    def frame(self) -> harness.Geometry:
        return harness.Geometry(*self.node()["rect"])

    def close(self) -> None:
        self._act("c.closeWindow();")

    def activate(self) -> None:
        self._act("workspace.activeClient = c;")
        harness.poll(lambda: self.node().get("focused"), harness.scaled(10),
                     f"{self!r} to take the focus")

    def move_to(self, x: int, y: int) -> None:
        left, _, top, _ = self.frame_extents()
        self._act(f"const f = c.frameGeometry; c.frameGeometry = {{x: {int(x) - left}, "
                  f"y: {int(y) - top}, width: f.width, height: f.height}};")
        self.wait_placed(x, y)

    def resize(self, width: int, height: int) -> None:
        left, right, top, bottom = self.frame_extents()
        self._act(f"const f = c.frameGeometry; c.frameGeometry = {{x: f.x, y: f.y, "
                  f"width: {int(width) + left + right}, height: {int(height) + top + bottom}}};")
