# SPDX-License-Identifier: MIT
"""The harness's GNOME display: a headless GNOME Shell (mutter) with one 1920x1200 virtual
monitor, the desktop that draws no window decorations: GTK draws its own (client-side), with
its title bar and shadows inside the client's surface.

The shell runs as the test user with a private runtime directory, its own session bus, and a
stand-in system bus (a second dbus-daemon with a configuration of our own): with
/run/systemd/seats present and no system bus answering the shell aborts. Its settings are a
key file (no dconf service); they enable a tiny extension that turns the shell's unsafe mode
on, without which its Eval and Screenshot interfaces refuse every caller.

Everything goes through Eval: the window list (``global.display.list_all_windows()``), moves
and resizes, and the input: a virtual keyboard and a virtual pointer made once in the shell
(``notify_keyval`` per key, ``notify_absolute_motion`` and ``notify_button``). Screenshots come
from the shell's Screenshot interface, the clipboard from St.Clipboard.
"""

from __future__ import annotations

import ast
import json
import os
import re
import shutil
import subprocess
import tempfile
from pathlib import Path
from typing import Callable

import harness
from wayland_display import CompositorWindow, WaylandDisplay

_EXTENSION_UUID = "vask-e2e-unsafe@vask.app"
_EXTENSION_METADATA = {"uuid": _EXTENSION_UUID, "name": "VASK e2e unsafe mode",
                       "description": "Lets the test harness use Eval and Screenshot.",
                       "shell-version": ["43"]}
_EXTENSION_JS = """function init() {}
function enable() { global.context.unsafe_mode = true; }
function disable() { global.context.unsafe_mode = false; }
"""

# Both buses: a stand-in system bus typed "system" never answers a connecting client here.
_BUS_CONFIG = """<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>session</type>
  <listen>unix:path={path}</listen>
  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
</busconfig>
"""

# Settings as GLib's key file back end reads them.
_SETTINGS = f"""[org/gnome/shell]
enabled-extensions=['{_EXTENSION_UUID}']
disable-user-extensions=false
welcome-dialog-last-shown-version='999'

[org/gnome/desktop/background]
picture-uri=''
picture-uri-dark=''
primary-color='#404040'
color-shading-type='solid'

[org/gnome/desktop/interface]
enable-animations=false

[org/gnome/desktop/session]
idle-delay=uint32 0

[org/gnome/desktop/screensaver]
lock-enabled=false
idle-activation-enabled=false

[org/gnome/mutter]
experimental-features=['scale-monitor-framebuffer']
"""

# The harness's helpers inside the shell, made once per display.
_SETUP_JS = r"""
(function () {
  const { Clutter, Gio, GLib, Meta, St } = imports.gi;
  const Main = imports.ui.main;
  const seat = Clutter.get_default_backend().get_default_seat();
  const modifiers = {ctrl: 'Control_L', control: 'Control_L', shift: 'Shift_L', alt: 'Alt_L',
                     super: 'Super_L', meta: 'Meta_L'};
  const keyval = name => {
    const named = Clutter['KEY_' + (modifiers[name.toLowerCase()] || name)];
    if (named !== undefined) return named;
    if ([...name].length === 1) return Clutter.unicode_to_keysym(name.codePointAt(0));
    throw new Error('no key named ' + name);
  };
  const now = () => GLib.get_monotonic_time();
  const kinds = [Meta.WindowType.NORMAL, Meta.WindowType.DIALOG, Meta.WindowType.MODAL_DIALOG,
                 Meta.WindowType.UTILITY];
  const menus = [Meta.WindowType.DROPDOWN_MENU, Meta.WindowType.POPUP_MENU,
                 Meta.WindowType.MENU];
  const fact = w => {
    const r = w.get_frame_rect(), x11 = w.get_client_type() === Meta.WindowClientType.X11;
    // A Wayland window's client rectangle takes in its shadows; its frame is what shows.
    const c = x11 ? w.frame_rect_to_client_rect(r) : r;
    return {id: w.get_stable_sequence(), pid: w.get_pid(), title: w.get_title(),
            wm_class: w.get_wm_class(), instance: w.get_wm_class_instance(),
            xwayland: x11,
            rect: [r.x, r.y, r.width, r.height], client: [c.x, c.y, c.width, c.height],
            focused: w.has_focus(),
            fullscreen: w.is_fullscreen(),
            maximized: w.get_maximized() === Meta.MaximizeFlags.BOTH,
            minimized: w.minimized, showing: w.showing_on_its_workspace(),
            menu: menus.includes(w.get_window_type()),
            normal: kinds.includes(w.get_window_type())};
  };
  const byId = id => {
    const w = global.display.list_all_windows().find(w => w.get_stable_sequence() === id);
    if (!w) throw new Error('no window ' + id);
    return w;
  };
  global.__vask = {
    keyboard: seat.create_virtual_device(Clutter.InputDeviceType.KEYBOARD_DEVICE),
    pointer: seat.create_virtual_device(Clutter.InputDeviceType.POINTER_DEVICE),
    clips: {},
    windows() { return global.display.list_all_windows().map(fact); },
    key(strokes) {
      for (const stroke of strokes) {
        const vals = stroke.split('+').map(keyval);
        for (const v of vals) this.keyboard.notify_keyval(now(), v, Clutter.KeyState.PRESSED);
        for (const v of vals.reverse())
          this.keyboard.notify_keyval(now(), v, Clutter.KeyState.RELEASED);
      }
    },
    type(text) {
      for (const c of text) {
        const v = Clutter.unicode_to_keysym(c.codePointAt(0));
        this.keyboard.notify_keyval(now(), v, Clutter.KeyState.PRESSED);
        this.keyboard.notify_keyval(now(), v, Clutter.KeyState.RELEASED);
      }
    },
    move(x, y) { this.pointer.notify_absolute_motion(now(), x, y); },
    button(b, down) {
      this.pointer.notify_button(now(), b, down ? Clutter.ButtonState.PRESSED
                                                : Clutter.ButtonState.RELEASED);
    },
    activate(id) { Main.activateWindow(byId(id)); },
    close(id) { byId(id).delete(global.get_current_time()); },
    move_frame(id, x, y) { byId(id).move_frame(true, x, y); },
    resize_frame(id, width, height) {
      const w = byId(id), r = w.get_frame_rect();
      w.move_resize_frame(true, r.x, r.y, width, height);
    },
    launch_token() {
      // What the shell's own launchers hand a program they start.
      const info = Gio.AppInfo.create_from_commandline(
          'true', 'vask-e2e', Gio.AppInfoCreateFlags.SUPPORTS_STARTUP_NOTIFICATION);
      const now = global.display.get_current_time_roundtrip();
      return global.create_app_launch_context(now, -1).get_startup_notify_id(info, []);
    },
    screen() {
      const [w, h] = global.display.get_size();
      return [w, h];
    },
    read_clip(n, primary) {
      const kind = primary ? St.ClipboardType.PRIMARY : St.ClipboardType.CLIPBOARD;
      St.Clipboard.get_default().get_text(kind, (c, text) => { this.clips[n] = {text}; });
    },
    set_clip(text, primary) {
      St.Clipboard.get_default().set_text(
          primary ? St.ClipboardType.PRIMARY : St.ClipboardType.CLIPBOARD, text);
    },
  };
  // The shell starts in its overview, where no window has the focus, and tells about its
  // unsafe mode in a banner over the windows: neither is wanted in the tests.
  Main.overview.hide();
  for (const source of Main.messageTray.getSources()) source.destroy();
  Main.messageTray.bannerBlocked = true;
  return [GLib.getenv('DISPLAY') || '', GLib.getenv('XAUTHORITY') || ''];
})()
"""


class GnomeDisplay(WaylandDisplay):
    """A private headless GNOME Shell. Use as a context manager or start()/stop()."""

    server = "wayland"
    compositor = "gnome"
    # Whether clients draw their own title bar and shadows (inside their window's area).
    client_side_decorations = True

    def __init__(self, size: tuple[int, int] = harness.SCREEN_SIZE, scale: float = 1):
        super().__init__(size, scale)
        self._processes: list[subprocess.Popen] = []
        self._session_bus: str | None = None
        self._clip_reads = 0
        self._xauthority = ""

    def start(self) -> None:
        shell = harness._require("gnome-shell")
        self._dir = Path(tempfile.mkdtemp(prefix="vask-gnome-"))
        self.runtime.mkdir(mode=0o700)
        home = self._dir / "home"
        extension = home / ".local/share/gnome-shell/extensions" / _EXTENSION_UUID
        extension.mkdir(parents=True)
        (extension / "metadata.json").write_text(json.dumps(_EXTENSION_METADATA))
        (extension / "extension.js").write_text(_EXTENSION_JS)
        settings = home / ".config/glib-2.0/settings"
        settings.mkdir(parents=True)
        (settings / "keyfile").write_text(_SETTINGS)
        try:
            system_bus = self._start_bus("system")
            self._session_bus = self._start_bus("session")
            env = {**self._base_env(), "DBUS_SYSTEM_BUS_ADDRESS": system_bus,
                   "XDG_SESSION_TYPE": "wayland", "XDG_CURRENT_DESKTOP": "GNOME",
                   "NO_AT_BRIDGE": "1", "GTK_A11Y": "none"}
            width, height = self.pixel_size
            with open(self._dir / "gnome-shell.log", "wb") as log:
                self._processes.append(subprocess.Popen(
                    [shell, "--headless", "--wayland", "--wayland-display", "wayland-0",
                     "--virtual-monitor", f"{width}x{height}"], env=env,
                    stdin=subprocess.DEVNULL, stdout=log, stderr=log, start_new_session=True))
            self.run("gdbus", "wait", "--session", "--timeout", str(int(harness.scaled(60))),
                     "org.gnome.Shell", timeout=70)
            # The extension (and with it Eval) comes on once the shell has started up.
            harness.poll(self._evaluates, harness.scaled(60), "GNOME Shell's unsafe mode")
            self.name = str(self.runtime / "wayland-0")
            self.x_display, self._xauthority = self.eval(_SETUP_JS)
            # It opens the overview once its start-up is complete, and ignores a request to
            # leave it while it is still opening it.
            harness.poll(lambda: self.eval("imports.ui.main.layoutManager._startingUp") is False,
                         harness.scaled(30), "GNOME Shell to complete its start-up")
            harness.poll(lambda: self.eval("imports.ui.main.overview.hide(), "
                                           "imports.ui.main.overview.visible || "
                                           "imports.ui.main.overview.animationInProgress")
                         is False, harness.scaled(20), "GNOME Shell to leave its overview")
            if self.scale != 1:
                self._set_scale(self.scale)
            # Where a new session's pointer is, away from the screen's edges.
            self.pointer_move(self.size[0] // 2, self.size[1] // 2)
        except BaseException:
            self.stop()
            raise

    def _base_env(self) -> dict[str, str]:
        assert self._dir is not None
        home = self._dir / "home"
        env = {"PATH": os.environ.get("PATH", "/usr/bin:/bin"), "LANG": harness.LOCALE,
               "HOME": str(home), "XDG_RUNTIME_DIR": str(self.runtime),
               "XDG_CONFIG_HOME": str(home / ".config"),
               "XDG_DATA_HOME": str(home / ".local/share"),
               "XDG_CACHE_HOME": str(home / ".cache"), "GSETTINGS_BACKEND": "keyfile"}
        if self._session_bus:
            env["DBUS_SESSION_BUS_ADDRESS"] = self._session_bus
        return env

    def _start_bus(self, kind: str) -> str:
        assert self._dir is not None
        path = self._dir / f"{kind}_bus_socket"
        config_file = self._dir / f"{kind}-bus.conf"
        config_file.write_text(_BUS_CONFIG.format(path=path))
        read_end, write_end = os.pipe()
        try:
            self._processes.append(subprocess.Popen(
                [harness._require("dbus-daemon"), f"--config-file={config_file}", "--nofork",
                 "--nopidfile", f"--print-address={write_end}"], pass_fds=(write_end,),
                env=self._base_env(), stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                stderr=subprocess.DEVNULL, start_new_session=True))
            os.close(write_end)
            write_end = -1
            return harness._read_line_from_fd(read_end, harness.scaled(20),
                                              f"the {kind} bus's address")
        finally:
            if write_end >= 0:
                os.close(write_end)
            os.close(read_end)

    def _evaluates(self) -> bool:
        try:
            return self.eval("global.context.unsafe_mode") is True
        except harness.HarnessError:
            return False

    def stop(self) -> None:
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
            env["XAUTHORITY"] = self._xauthority  # XWayland here wants the shell's cookie
        return env

    def _tool_env(self) -> dict[str, str]:
        env = {**self._base_env(), "LC_ALL": harness.LOCALE}
        if self.name:
            env.update(self.env())
        return env

    # the shell's interfaces ---------------------------------------------------------------------

    def call(self, interface: str, method: str, *args: str, path: str = "/org/gnome/Shell",
             dest: str = "org.gnome.Shell", timeout: float = 20):
        """One method call on the shell's session bus; its answer as Python values."""
        out = self.run("gdbus", "call", "--session", "--dest", dest, "--object-path", path,
                       "--method", f"{interface}.{method}", *args, timeout=timeout)
        return _gvariant(out)

    def eval(self, script: str):
        """Runs JavaScript in the shell; its value (as JSON gives it back)."""
        ok, value = self.call("org.gnome.Shell", "Eval", script)
        if not ok:
            raise harness.HarnessError(f"GNOME Shell's Eval failed: {value}")
        return json.loads(value) if value else None

    def _helper(self, call: str):
        return self.eval(f"global.__vask.{call} ?? null")

    def _set_scale(self, scale: float) -> None:
        """The monitor's scale, through DisplayConfig (logical layout, so sizes stay)."""
        state = self.call("org.gnome.Mutter.DisplayConfig", "GetCurrentState",
                          dest="org.gnome.Mutter.DisplayConfig",
                          path="/org/gnome/Mutter/DisplayConfig")
        serial, monitors = state[0], state[1]
        connector = monitors[0][0][0]
        mode = next(m[0] for m in monitors[0][1] if m[6].get("is-current"))
        config = f"[(0, 0, {float(scale)}, uint32 0, true, [('{connector}', '{mode}', @a{{sv}} {{}})])]"
        self.call("org.gnome.Mutter.DisplayConfig", "ApplyMonitorsConfig", str(serial), "1",
                  config, "{}", dest="org.gnome.Mutter.DisplayConfig",
                  path="/org/gnome/Mutter/DisplayConfig")
        harness.poll(lambda: tuple(self._helper("screen()")) == self.size, harness.scaled(20),
                     f"the monitor at scale {scale}")

    def activation_env(self) -> dict[str, str]:
        """What a launcher on a Wayland desktop adds to the environment of a program it starts
        (Plasma's launchers: XDG_ACTIVATION_TOKEN only), with a token this shell honours."""
        return {"XDG_ACTIVATION_TOKEN": self._helper("launch_token()")}

    # windows ------------------------------------------------------------------------------------

    def views(self) -> list[dict]:
        """Every client window the shell manages, oldest first."""
        return sorted((w for w in self._helper("windows()") if w["normal"]),
                      key=lambda w: w["id"])

    def screen_size(self) -> tuple[int, int]:
        return tuple(self._helper("screen()"))  # type: ignore[return-value]

    def managed_windows(self) -> list["GnomeWindow"]:
        return [GnomeWindow(self, w["id"]) for w in self.views()]

    def client_windows(self, pid: int) -> list["GnomeWindow"]:
        return [GnomeWindow(self, w["id"]) for w in self.views()
                if w["pid"] == pid and w["showing"] and w["rect"][2] > 0]

    def active_window(self) -> "GnomeWindow | None":
        for w in self.views():
            if w["focused"]:
                return GnomeWindow(self, w["id"])
        return None

    def wait_window(self, predicate: Callable[["GnomeWindow"], bool], timeout: float,
                    what: str = "a window") -> "GnomeWindow":
        def find():
            for window in self.managed_windows():
                try:
                    if window.is_viewable() and predicate(window):
                        return window
                except harness.HarnessError:
                    continue
            return None

        return harness.poll(find, timeout, what)

    def popup_menus(self) -> list["GnomeWindow"]:
        """The open menus: mutter manages a popup as a window of a menu type (0 x 0 until the
        client has drawn it)."""
        return [GnomeWindow(self, w["id"]) for w in self._helper("windows()")
                if w["menu"] and w["showing"] and w["rect"][2] > 0]

    # input --------------------------------------------------------------------------------------

    def _start_input(self) -> None:
        pass  # made in the shell by the setup script

    def key(self, *keys: str) -> None:
        """Key strokes, one call each. While a menu is open each stroke waits (at most 0.3 s)
        for the menus to follow it, as a user's next key comes after the menu moved: mutter
        lets a new menu take the keyboard only for the latest key, so a stroke sent before the
        client opened the menu of the previous one closes every menu."""
        for stroke in keys:
            menus = self._menu_ids()
            self._helper(f"key({json.dumps([stroke])})")
            if menus:
                try:
                    harness.poll(lambda: self._menu_ids() != menus, 0.3,
                                 f"the menus to follow {stroke}")
                except TimeoutError:
                    pass  # the stroke moved within a menu, which opens nothing

    def _menu_ids(self) -> set[int]:
        return {w["id"] for w in self._helper("windows()") if w["menu"]}

    def type_text(self, text: str) -> None:
        self._helper(f"type({json.dumps(text)})")

    def pointer_move(self, x: int, y: int) -> None:
        self._helper(f"move({int(x)}, {int(y)})")

    def button(self, button: int, down: bool) -> None:
        self._helper(f"button({int(button)}, {'true' if down else 'false'})")

    def click(self, x: int, y: int, button: int = 1, count: int = 1) -> None:
        self.pointer_move(x, y)
        for _ in range(count):
            self.button(button, True)
            self.button(button, False)

    # pixels and the clipboard -------------------------------------------------------------------

    def _grab(self, x: int, y: int, width: int, height: int) -> bytes:
        assert self._dir is not None
        path = self._dir / "area.png"
        ok, _ = self.call("org.gnome.Shell.Screenshot", "ScreenshotArea", f"int32 {x}",
                          f"int32 {y}", f"int32 {width}", f"int32 {height}", "false", str(path),
                          path="/org/gnome/Shell/Screenshot", timeout=60)
        if not ok:
            raise harness.HarnessError(f"the shell could not take {width}x{height}+{x}+{y}")
        try:
            return subprocess.run(["convert", str(path), "-depth", "8", "rgb:-"],
                                  capture_output=True, check=True,
                                  timeout=harness.scaled(30)).stdout
        finally:
            path.unlink(missing_ok=True)

    def screenshot(self, path: str | os.PathLike) -> Path:
        # The shell writes the file itself, as the test user: into its own folder, then moved.
        assert self._dir is not None
        shot = self._dir / "screen.png"
        ok, _ = self.call("org.gnome.Shell.Screenshot", "Screenshot", "false", "false",
                          str(shot), path="/org/gnome/Shell/Screenshot", timeout=60)
        if not ok:
            raise harness.HarnessError("the shell could not take a screenshot")
        shutil.move(shot, path)
        return Path(path)

    def clipboard(self, selection: str = "clipboard") -> str | None:
        self._clip_reads += 1
        n = self._clip_reads
        self._helper(f"read_clip({n}, {'true' if selection == 'primary' else 'false'})")
        got = harness.poll(lambda: self._helper(f"clips[{n}]"), harness.scaled(10),
                           "the shell to read the clipboard")
        return got["text"]

    def set_clipboard(self, text: str, selection: str = "clipboard") -> None:
        self._helper(f"set_clip({json.dumps(text)}, {'true' if selection == 'primary' else 'false'})")


_GVARIANT_TOKEN = re.compile(
    r"""('(?:[^'\\]|\\.)*'|"(?:[^"\\]|\\.)*")"""  # strings, kept as they are
    r"|\b(?:u?int(?:16|32|64)|byte|objectpath|signature|double)\s+"  # type annotations
    r"|@[a-z{}()]+\s+|\btrue\b|\bfalse\b|<|>")
_GVARIANT_SWAP = {"true": "True", "false": "False", "<": "(", ">": ",)"}


def _gvariant(text: str):
    """gdbus's printed answer (GVariant text) as Python values, for the types the shell
    answers with: booleans, numbers, strings, arrays, tuples, dictionaries and variants."""
    def swap(match: re.Match) -> str:
        if match.group(1):
            return match.group(1)
        return _GVARIANT_SWAP.get(match.group(0), "")

    return ast.literal_eval(_GVARIANT_TOKEN.sub(swap, text.strip()))


class GnomeWindow(CompositorWindow):
    """One window the shell manages (a Wayland toplevel, or an X window through XWayland)."""

    def node(self) -> dict:
        for w in self.display._helper("windows()"):
            if w["id"] == self.id:
                return w
        raise harness.HarnessError(f"{self!r} is gone")

    def through_xwayland(self) -> bool:
        return self.node()["xwayland"]

    def net_wm_name(self) -> str | None:
        return self.node().get("title")

    def app_id(self) -> str | None:
        return self.node().get("wm_class")

    def wm_class(self) -> tuple[str, str] | None:
        node = self.node()
        return (node["instance"], node["wm_class"]) if node["xwayland"] else None

    def net_wm_state(self) -> set[str]:
        node = self.node()
        names = {"fullscreen": "_NET_WM_STATE_FULLSCREEN", "focused": "_NET_WM_STATE_FOCUSED",
                 "minimized": "_NET_WM_STATE_HIDDEN"}
        state = {name for key, name in names.items() if node[key]}
        if node["maximized"]:
            state |= {"_NET_WM_STATE_MAXIMIZED_VERT", "_NET_WM_STATE_MAXIMIZED_HORZ"}
        return state

    def is_viewable(self) -> bool:
        """Shown, and drawn (mutter lists a new window at 0 x 0 until its first frame)."""
        node = self.node()
        return bool(node["showing"] and node["rect"][2] > 0)

    def frame_extents(self) -> tuple[int, int, int, int]:
        """(left, right, top, bottom) of mutter's decorations: an X window's title bar; none
        for a Wayland window, which draws its own inside its area."""
        node = self.node()
        (fx, fy, fw, fh), (cx, cy, cw, ch) = node["rect"], node["client"]
        return (cx - fx, fx + fw - cx - cw, cy - fy, fy + fh - cy - ch)

    def client_area(self) -> harness.Geometry:
        """The window's own area: for a Wayland window as the user sees it (the client's
        title bar and content, without its shadows), for an X window inside mutter's frame."""
        return harness.Geometry(*self.node()["client"])

    def frame(self) -> harness.Geometry:
        return harness.Geometry(*self.node()["rect"])

    def close(self) -> None:
        self.display._helper(f"close({self.id})")

    def activate(self) -> None:
        self.display._helper(f"activate({self.id})")
        harness.poll(lambda: self.node().get("focused"), harness.scaled(10),
                     f"{self!r} to take the focus")

    def move_to(self, x: int, y: int) -> None:
        """Places the window's own area at (x, y), as only the compositor can on Wayland."""
        left, _, top, _ = self.frame_extents()
        self.display._helper(f"move_frame({self.id}, {int(x) - left}, {int(y) - top})")
        self.wait_placed(x, y)

    def resize(self, width: int, height: int) -> None:
        """Asks for a new size of the window's own area."""
        left, right, top, bottom = self.frame_extents()
        self.display._helper(f"resize_frame({self.id}, {int(width) + left + right}, "
                             f"{int(height) + top + bottom})")
