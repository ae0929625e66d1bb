# SPDX-License-Identifier: MIT
"""The harness's Wayland display: a headless sway with one 1920x1200 output.

sway runs with the headless backend and the pixman renderer, no input devices of its own, no
borders, and every window floating (so a window keeps the size it asks for; sway centres a new
floating window on the output: a Wayland client cannot place itself). XWayland is on, so a
client started with GDK_BACKEND=x11 meets an X server in the same session.

Keys and clicks come from vask-wl-input (built with the tests: one virtual keyboard with the
full "us" keymap and one virtual pointer, alive for the whole display), so clients see one
stable keyboard. Windows are read from `swaymsg -t get_tree`, screenshots taken with grim and
the clipboard used through wl-clipboard.

sway does not run as root: under root, ``run_as_test_user`` runs the whole test file again as
the unprivileged user ``vask-e2e`` (created once, under a lock, for every run on the machine).
"""

from __future__ import annotations

import atexit
import json
import os
import pwd
import re
import shlex
import shutil
import subprocess
import sys
import tempfile
import threading
import unittest
from pathlib import Path
from typing import Callable

import harness

TEST_USER = "vask-e2e"
INPUT_HELPER_VARIABLE = "VASK_E2E_WL_INPUT"
_USER_LOCK = "/run/lock/vask-e2e-user.lock"
_RUN_HOME_VARIABLE = "VASK_E2E_RUN_HOME"
# The Adwaita selection colour, which marks the menu bar's item while its menu is open.
_MENU_HIGHLIGHT = (0x35, 0x84, 0xE4)


def _ensure_test_user() -> pwd.struct_passwd:
    """The unprivileged user the Wayland runs use; created here the first time. Several runs
    may start at once: the lock keeps one useradd at a time, and "already exists" is fine."""
    try:
        return pwd.getpwnam(TEST_USER)
    except KeyError:
        pass
    os.makedirs(os.path.dirname(_USER_LOCK), exist_ok=True)
    with open(_USER_LOCK, "a") as lock:
        import fcntl
        fcntl.flock(lock, fcntl.LOCK_EX)
        try:
            return pwd.getpwnam(TEST_USER)
        except KeyError:
            done = subprocess.run(
                ["useradd", "--system", "--user-group", "--no-create-home",
                 "--home-dir", "/nonexistent", "--shell", "/usr/sbin/nologin", TEST_USER],
                capture_output=True, timeout=60)
            if done.returncode not in (0, 9):  # 9: the name exists already
                raise harness.HarnessError(
                    f"useradd {TEST_USER} failed: {done.stderr.decode(errors='replace')}")
        return pwd.getpwnam(TEST_USER)


def run_as_test_user() -> None:
    """Under root, runs this test file again as the unprivileged test user (never returns);
    otherwise does nothing (but remove the home that such a switch made, at the end)."""
    if os.geteuid() != 0:
        home = os.environ.get(_RUN_HOME_VARIABLE)
        if home and os.environ.get("HOME") == home:
            atexit.register(shutil.rmtree, home, ignore_errors=True)
        return
    user = _ensure_test_user()
    artifacts = os.environ.get("VASK_E2E_ARTIFACTS")
    if artifacts:
        os.makedirs(artifacts, exist_ok=True)
        for root, dirs, files in os.walk(artifacts):
            for name in [root, *(os.path.join(root, n) for n in dirs + files)]:
                os.chown(name, user.pw_uid, user.pw_gid)
    home = tempfile.mkdtemp(prefix="vask-e2e-home-")
    os.chown(home, user.pw_uid, user.pw_gid)
    env = {**os.environ, "HOME": home, _RUN_HOME_VARIABLE: home, "USER": TEST_USER,
           "LOGNAME": TEST_USER}
    env.pop("XDG_RUNTIME_DIR", None)
    sys.stdout.flush()
    sys.stderr.flush()
    setpriv = harness._require("setpriv")
    os.execve(setpriv, [setpriv, f"--reuid={user.pw_uid}", f"--regid={user.pw_gid}",
                        "--clear-groups", "--", _python_for_everyone(), *sys.argv], env)


def _python_for_everyone() -> str:
    """This Python where every user can reach it, else the system's (a Python installed
    under root's home is out of the test user's reach, and tests start Python helpers)."""
    path = Path(sys.executable).resolve()
    if all(parent.stat().st_mode & 0o001 for parent in path.parents):
        return sys.executable
    return shutil.which("python3", path="/usr/bin:/bin") or sys.executable


def _config(size: tuple[int, int], scale: float, ready: Path) -> str:
    width, height = size
    report = 'printf "%s %s %s\\n" "$WAYLAND_DISPLAY" "$SWAYSOCK" "${DISPLAY:-}" > ' + \
        shlex.quote(str(ready))
    return f"""output HEADLESS-1 resolution {width}x{height} scale {scale}
output HEADLESS-1 background #404040 solid_color
default_border none
default_floating_border none
focus_on_window_activation focus
xwayland enable
for_window [app_id=".*"] floating enable
for_window [class=".*"] floating enable
exec sh -c {shlex.quote(report)}
"""


class WaylandDisplay:
    """A private headless sway. Use as a context manager or start()/stop()."""

    server = "wayland"
    # Whether clients draw their own title bar and shadows (inside their window's area).
    client_side_decorations = False

    def __init__(self, size: tuple[int, int] = harness.SCREEN_SIZE, scale: float = 1):
        self.pixel_size = size
        self.scale = scale
        self.size = (round(size[0] / scale), round(size[1] / scale))
        self.name: str | None = None  # the Wayland socket's full path
        self.x_display: str | None = None  # XWayland's display
        self._dir: Path | None = None
        self._sway: subprocess.Popen | None = None
        self._input: subprocess.Popen | None = None
        self._input_lock = threading.Lock()
        self._swaysock: str | None = None

    def __enter__(self) -> "WaylandDisplay":
        self.start()
        return self

    def __exit__(self, *exc) -> None:
        self.stop()

    @property
    def runtime(self) -> Path:
        assert self._dir is not None
        return self._dir / "run"

    def start(self) -> None:
        sway = harness._require("sway")
        self._dir = Path(tempfile.mkdtemp(prefix="vask-wl-"))
        self.runtime.mkdir(mode=0o700)
        ready = self._dir / "ready"
        os.mkfifo(ready)
        config = self._dir / "sway.conf"
        config.write_text(_config(self.pixel_size, self.scale, ready))
        env = {"PATH": os.environ.get("PATH", "/usr/bin:/bin"), "LANG": harness.LOCALE,
               "HOME": str(self._dir), "XDG_RUNTIME_DIR": str(self.runtime),
               "XDG_CONFIG_HOME": str(self._dir / "config"),
               "WLR_BACKENDS": "headless", "WLR_RENDERER": "pixman",
               "WLR_LIBINPUT_NO_DEVICES": "1"}
        fd = os.open(ready, os.O_RDONLY | os.O_NONBLOCK)
        try:
            with open(self._dir / "sway.log", "wb") as log:
                self._sway = subprocess.Popen([sway, "--config", str(config)], env=env,
                                              stdin=subprocess.DEVNULL, stdout=log, stderr=log,
                                              start_new_session=True)
            line = harness._read_line_from_fd(fd, harness.scaled(30), "sway to start")
        except BaseException:
            self.stop()
            raise
        finally:
            os.close(fd)
        fields = line.split(" ")
        self.name = str(self.runtime / fields[0])
        self._swaysock = fields[1]
        self.x_display = fields[2] if len(fields) > 2 and fields[2] else None
        try:
            self._start_input()
        except BaseException:
            self.stop()
            raise

    def _start_input(self) -> None:
        helper = os.environ.get(INPUT_HELPER_VARIABLE)
        if not helper or not os.access(helper, os.X_OK):
            raise harness.HarnessError(
                f"{INPUT_HELPER_VARIABLE} does not name the built vask-wl-input (CTest sets it; "
                "it needs libwayland-dev, libxkbcommon-dev and libwayland-bin)")
        self._input = subprocess.Popen([helper], env=self._tool_env(), stdin=subprocess.PIPE,
                                       stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                                       start_new_session=True)
        line = harness._read_line_from_fd(self._input.stdout.fileno(), harness.scaled(20),
                                          "vask-wl-input to connect")
        if line != "ready":
            raise harness.HarnessError(f"vask-wl-input: {line}")
        self._input_command(f"size {self.size[0]} {self.size[1]}")

    def stop(self) -> None:
        if self._input is not None:
            self._input.stdin.close()
            harness._end_process_group(self._input, harness.scaled(5))
            self._input.stdout.close()
            self._input.stderr.close()
        for process in (self._sway,):
            if process is not None and process.poll() is None:
                harness._end_process_group(process, harness.scaled(10))
        self._input = self._sway = None
        if self._dir is not None:
            shutil.rmtree(self._dir, ignore_errors=True)
            self._dir = None
        self.name = None

    # environments -----------------------------------------------------------------------------

    def env(self) -> dict[str, str]:
        """What a tool needs to reach this display (and XWayland)."""
        assert self.name is not None, "display not started"
        env = {"WAYLAND_DISPLAY": self.name, "XDG_SESSION_TYPE": "wayland"}
        if self.x_display:
            env["DISPLAY"] = self.x_display
        return env

    def client_env(self, dirs: "harness.UserDirs") -> dict[str, str]:
        """A client finds the compositor's socket in its own runtime directory, as in a real
        session: the engine's sandbox lets the web process reach only that one."""
        assert self.name is not None, "display not started"
        assert self._dir is not None
        link = dirs.runtime / f"wayland-{self._dir.name}"  # one per compositor
        if not link.exists():
            os.link(self.name, link)
        return {**self.env(), "WAYLAND_DISPLAY": link.name}

    def activation_env(self) -> dict[str, str]:
        """What a desktop's launcher adds to a program's environment: nothing here (this sway
        grants every request for the focus)."""
        return {}

    def _tool_env(self) -> dict[str, str]:
        assert self._dir is not None
        return {"PATH": os.environ.get("PATH", "/usr/bin:/bin"), "LANG": harness.LOCALE,
                "LC_ALL": harness.LOCALE, "HOME": str(self._dir),
                "XDG_RUNTIME_DIR": str(self.runtime), "SWAYSOCK": self._swaysock or "",
                **self.env()}

    def run(self, *argv: str, check: bool = True, timeout: float = 20) -> str:
        """Runs a tool against this display and returns its standard output."""
        done = subprocess.run(list(argv), env=self._tool_env(), stdin=subprocess.DEVNULL,
                              capture_output=True, timeout=harness.scaled(timeout))
        if check and done.returncode != 0:
            raise harness.HarnessError(f"{' '.join(argv)} failed with status {done.returncode}: "
                                       f"{done.stderr.decode(errors='replace').strip()}")
        return done.stdout.decode(errors="replace")

    def swaymsg(self, *args: str) -> str:
        return self.run("swaymsg", *args)

    def tree(self) -> dict:
        return json.loads(self.swaymsg("-t", "get_tree", "--raw"))

    def views(self) -> list[dict]:
        """Every client window sway shows or hides (tiled, floating, on the scratchpad)."""
        found: list[dict] = []

        def walk(node: dict) -> None:
            if node.get("pid") and node.get("type") in ("con", "floating_con"):
                found.append(node)
            for child in node.get("nodes", []) + node.get("floating_nodes", []):
                walk(child)

        walk(self.tree())
        return sorted(found, key=lambda node: node["id"])

    # windows ------------------------------------------------------------------------------------

    def screen_size(self) -> tuple[int, int]:
        outputs = json.loads(self.swaymsg("-t", "get_outputs", "--raw"))
        rect = outputs[0]["rect"]
        return rect["width"], rect["height"]

    def managed_windows(self) -> list["WaylandWindow"]:
        return [WaylandWindow(self, node["id"]) for node in self.views()]

    def window_pid(self, window: "WaylandWindow") -> int | None:
        return window.pid()

    def client_windows(self, pid: int) -> list["WaylandWindow"]:
        """The shown windows of the process pid (sway knows each window's process from its
        connection, whatever the client says about itself)."""
        return [WaylandWindow(self, node["id"]) for node in self.views()
                if node["pid"] == pid and node.get("visible")]

    def active_window(self) -> "WaylandWindow | None":
        for node in self.views():
            if node.get("focused"):
                return WaylandWindow(self, node["id"])
        return None

    def wait_window(self, predicate: Callable[["WaylandWindow"], bool], timeout: float,
                    what: str = "a window") -> "WaylandWindow":
        def find():
            for window in self.managed_windows():
                try:
                    if window.is_viewable() and predicate(window):
                        return window
                except harness.HarnessError:
                    continue
            return None

        return harness.poll(find, timeout, what)

    def popup_menus(self) -> list["WaylandWindow"]:
        """The active window when one of its menus is open. sway does not list popups; an open
        menu shows as its menu bar item in the selection colour."""
        window = self.active_window()
        if window is None:
            return []
        try:
            area = window.client_area()
        except harness.HarnessError:
            return []  # gone while being looked at, and its menus with it
        strip = self._grab(area.x, area.y, min(area.width, 600), 24)
        marked = 0
        for i in range(0, len(strip) - 2, 3):
            r, g, b = strip[i], strip[i + 1], strip[i + 2]
            if all(abs(c - w) <= 24 for c, w in zip((r, g, b), _MENU_HIGHLIGHT)):
                marked += 1
        return [window] if marked >= 20 else []

    # input ----------------------------------------------------------------------------------------

    def _input_command(self, command: str) -> None:
        self._input_answer(command)

    def _input_answer(self, command: str) -> str:
        """Runs one command of vask-wl-input; what it said after "ok"."""
        assert self._input is not None, "display not started"
        with self._input_lock:
            self._input.stdin.write(command.encode() + b"\n")
            self._input.stdin.flush()
            answer = harness._read_line_from_fd(self._input.stdout.fileno(),
                                                harness.scaled(20), f"vask-wl-input: {command}")
        if answer != "ok" and not answer.startswith("ok "):
            raise harness.HarnessError(f"vask-wl-input: {command}: {answer}")
        return answer[3:]

    def key(self, *keys: str) -> None:
        """Key strokes (xdotool's names, e.g. "ctrl+c", "F10") to whatever has the focus."""
        self._input_command("key " + " ".join(keys))

    def type_text(self, text: str) -> None:
        self._input_command("type " + text)

    def pointer_move(self, x: int, y: int) -> None:
        self._input_command(f"move {int(x)} {int(y)}")

    def button(self, button: int, down: bool) -> None:
        self._input_command(f"{'down' if down else 'up'} {button}")

    def click(self, x: int, y: int, button: int = 1, count: int = 1) -> None:
        self._input_command(f"click {int(x)} {int(y)} {button} {count}")

    # pixels and the clipboard --------------------------------------------------------------------

    def _grab(self, x: int, y: int, width: int, height: int) -> bytes:
        """The RGB bytes of a screen rectangle (logical coordinates) at output pixel density."""
        done = subprocess.run(["grim", "-g", f"{x},{y} {width}x{height}", "-t", "ppm", "-"],
                              env=self._tool_env(), stdin=subprocess.DEVNULL,
                              capture_output=True, timeout=harness.scaled(60))
        match = re.match(rb"P6\s+(\d+)\s+(\d+)\s+(\d+)\s", done.stdout)
        if done.returncode != 0 or not match:
            raise harness.HarnessError(f"grim could not read {width}x{height}+{x}+{y}: "
                                       f"{done.stderr.decode(errors='replace')}")
        return done.stdout[match.end():]

    def screenshot(self, path: str | os.PathLike) -> Path:
        self.run("grim", str(path), timeout=60)
        return Path(path)

    def pixels(self, x: int, y: int, width: int, height: int) -> list[tuple[int, int, int]]:
        """The colours (r, g, b) of a screen rectangle, row by row, in logical pixels (the
        first of each output pixel block on a scaled output)."""
        data = self._grab(x, y, width, height)
        density = max(1, round((len(data) // 3 / (width * height)) ** 0.5))
        row = 3 * width * density
        return [(data[o], data[o + 1], data[o + 2])
                for j in range(height) for i in range(width)
                for o in [(j * density) * row + (i * density) * 3]]

    def pixel(self, x: int, y: int) -> tuple[int, int, int]:
        return self.pixels(x, y, 1, 1)[0]

    def clipboard(self, selection: str = "clipboard") -> str | None:
        argv = ["wl-paste", "--no-newline"] + (["--primary"] if selection == "primary" else [])
        done = subprocess.run(argv, env=self._tool_env(), stdin=subprocess.DEVNULL,
                              capture_output=True, timeout=harness.scaled(20))
        return done.stdout.decode(errors="replace") if done.returncode == 0 else None

    def set_clipboard(self, text: str, selection: str = "clipboard") -> None:
        """wl-copy serves the text from the background until another client takes over."""
        argv = ["wl-copy"] + (["--primary"] if selection == "primary" else [])
        subprocess.run(argv, input=text.encode(), env=self._tool_env(),
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                       timeout=harness.scaled(20), check=True)


class CompositorWindow(harness.WindowHandle):
    """What the Wayland compositors' windows share: a node of the compositor's window list
    (views()), input through the display after activating the window, and no X properties."""

    def node(self) -> dict:
        for node in self.display.views():
            if node["id"] == self.id:
                return node
        raise harness.HarnessError(f"{self!r} is gone")

    def pid(self) -> int | None:
        return self.node().get("pid")

    def wait_placed(self, x: int, y: int) -> None:
        def placed() -> bool:
            area = self.client_area()
            return (area.x, area.y) == (x, y)

        harness.poll(placed, harness.scaled(10), f"{self!r} to move to {x}, {y}")

    def click(self, x: int, y: int, button: int = 1) -> None:
        area = self.client_area()
        self.display.click(area.x + x, area.y + y, button)

    def key(self, *keys: str) -> None:
        self.activate()
        self.display.key(*keys)

    def type_text(self, text: str) -> None:
        self.activate()
        self.display.type_text(text)

    def _x11_only(self, what: str):
        raise unittest.SkipTest(f"{what} is an X11 window property; Wayland has no counterpart")

    def property(self, name: str):
        self._x11_only(name)

    def normal_hints(self):
        self._x11_only("WM_NORMAL_HINTS")

    def allowed_actions(self):
        self._x11_only("_NET_WM_ALLOWED_ACTIONS")

    def icon_sizes(self):
        self._x11_only("_NET_WM_ICON")


class WaylandWindow(CompositorWindow):
    """One window sway shows (an xdg toplevel, or an X window through XWayland)."""

    def through_xwayland(self) -> bool:
        return self.node()["shell"] == "xwayland"

    def _sway(self, command: str) -> None:
        self.display.swaymsg(f"[con_id={self.id}]", command)

    def net_wm_name(self) -> str | None:
        return self.node().get("name")

    def app_id(self) -> str | None:
        """The xdg toplevel's app_id (for an X window through XWayland, its WM_CLASS class)."""
        node = self.node()
        return node.get("app_id") or (node.get("window_properties") or {}).get("class")

    def wm_class(self) -> tuple[str, str] | None:
        props = self.node().get("window_properties")
        return (props.get("instance"), props.get("class")) if props else None

    def net_wm_state(self) -> set[str]:
        """The states sway has, under their X names (sway has no maximised or minimised
        state for a floating window)."""
        node = self.node()
        state = set()
        if node.get("fullscreen_mode"):
            state.add("_NET_WM_STATE_FULLSCREEN")
        if node.get("focused"):
            state.add("_NET_WM_STATE_FOCUSED")
        if not node.get("visible"):
            state.add("_NET_WM_STATE_HIDDEN")
        return state

    def is_viewable(self) -> bool:
        return bool(self.node().get("visible"))

    def frame_extents(self) -> tuple[int, int, int, int]:
        return (0, 0, 0, 0)  # no server-side decorations in the harness's sway

    def client_area(self) -> harness.Geometry:
        node = self.node()
        rect, inner = node["rect"], node["window_rect"]
        return harness.Geometry(rect["x"] + inner["x"], rect["y"] + inner["y"], inner["width"],
                                inner["height"])

    def frame(self) -> harness.Geometry:
        return self.client_area()

    def close(self) -> None:
        """Asks the window to close, as the compositor's close does (xdg_toplevel.close)."""
        self._sway("kill")

    def activate(self) -> None:
        self._sway("focus")
        harness.poll(lambda: self.node().get("focused"), harness.scaled(10),
                     f"{self!r} to take the focus")

    def move_to(self, x: int, y: int) -> None:
        """Places the window, as only the compositor (or its user) can on Wayland."""
        self._sway(f"move position {x} px {y} px")
        self.wait_placed(x, y)

    def resize(self, width: int, height: int) -> None:
        self._sway(f"resize set width {width} px height {height} px")

