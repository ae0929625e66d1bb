# SPDX-License-Identifier: MIT
"""The desktop's light or dark preference reaches the page (prefers-color-scheme, and the
engine's dark canvas for a page that allows it) in each way of painting, for each way of asking
for it (the toolkit's settings.ini, GTK_THEME, the settings portal's colour scheme), and when the
desktop changes it while the client runs (an XSETTINGS daemon's theme, the portal's signal)."""

import glob
import os
import signal
import subprocess
import shutil
from pathlib import Path

import harness

# Painting modes: a start as a user makes one (CPU painting where no GPU render node is usable),
# and automation, which keeps the engine's own compositing.
GPU_PRESENT = bool(glob.glob("/dev/dri/renderD*"))
MODES = {
    "GPU painting" if GPU_PRESENT else "CPU painting": {},
    "automation": {"VASK_OPS_AUTOMATION": "true"},
}

FAKE_PORTAL = str(Path(__file__).with_name("fake_settings_portal.py"))


# A Python with GLib's bindings plays the settings portal.
GIO_PYTHON = harness.python_with_gi("Gio", "2.0")

PAGE = """<!doctype html><html><head><meta charset='utf-8'>
<meta name=color-scheme content="light dark">REPORT</head><body><p>appearance</p><script>
  var query = matchMedia('(prefers-color-scheme: dark)');
  query.addEventListener('change', function (e) { vaskReport('change', e.matches); });
  requestAnimationFrame(function () { vaskReport('start', query.matches); });
</script></body></html>"""


def settings_ini(dirs: harness.UserDirs, prefer_dark: bool) -> None:
    # Each GTK reads the file of its own major version; the client may be built with either.
    for version in ("gtk-3.0", "gtk-4.0"):
        folder = dirs.config / version
        folder.mkdir(parents=True, exist_ok=True)
        (folder / "settings.ini").write_text(
            f"[Settings]\ngtk-application-prefer-dark-theme={int(prefer_dark)}\n")


class XSettingsDaemon:
    """An XSETTINGS manager on the display, as a desktop's settings daemon is; its settings
    change when the file changes and the daemon is told to reload (SIGHUP)."""

    def __init__(self, display: harness.Display, folder: Path, theme: str):
        self.config = folder / "xsettingsd.conf"
        self.set_theme(theme)
        self.log = folder / "xsettingsd.log"
        with open(self.log, "wb") as log:
            self.process = subprocess.Popen(
                ["xsettingsd", "-c", str(self.config)], env={**os.environ, **display.env()},
                stdin=subprocess.DEVNULL, stdout=log, stderr=log, start_new_session=True)
        harness.poll(lambda: b"Took ownership" in self.log.read_bytes(), harness.scaled(10),
                     "xsettingsd to own the settings selection")

    def set_theme(self, theme: str) -> None:
        self.config.write_text(f'Net/ThemeName "{theme}"\n')

    def change_theme(self, theme: str) -> None:
        self.set_theme(theme)
        self.process.send_signal(signal.SIGHUP)

    def stop(self) -> None:
        if self.process.poll() is None:
            self.process.terminate()
            self.process.wait(timeout=harness.scaled(10))


class AppearanceTest(harness.ClientTestCase):

    def start(self, name: str, dirs: harness.UserDirs, env: dict[str, str], bus="none"):
        """A client on the appearance page; returns it, its window and the page's first
        answer to prefers-color-scheme."""
        before = len(self.reports("start"))
        url = self.server.add(f"/{name}", PAGE.replace("REPORT", self.server.report_script()))
        client = harness.Client(self.display, dirs, url=url, name=name, env=env, bus=bus)
        self.clients.append(client)
        window = client.wait_window(30)
        return client, window, self.server.wait_for_report("start", 30, index=before)

    def reports(self, name: str) -> list:
        return [r["data"] for r in list(self.server.reports) if r["name"] == name]

    def wait_canvas(self, window: harness.Window, dark: bool) -> None:
        """The engine paints the page's canvas dark (or light): the page allows both."""
        area = window.client_area()
        x, y = area.x + area.width // 2, area.y + area.height * 3 // 4

        def painted():
            return (sum(self.display.pixel(x, y)) < 3 * 80) == dark

        harness.poll(painted, harness.scaled(10), f"a {'dark' if dark else 'light'} canvas")

    def close(self, client: harness.Client, window: harness.Window) -> None:
        window.close()
        self.assertEqual(client.wait_exit(), 0, client.stderr_text())

    def test_each_way_of_asking_in_each_painting_mode(self):
        ways = {
            "settings.ini prefers dark": (True, lambda dirs: settings_ini(dirs, True), {}),
            "GTK_THEME=Adwaita:dark": (True, lambda dirs: None, {"GTK_THEME": "Adwaita:dark"}),
            "no preference": (False, lambda dirs: None, {}),
            "settings.ini prefers light": (False, lambda dirs: settings_ini(dirs, False), {}),
        }
        case = 0
        for mode, mode_env in MODES.items():
            for way, (dark, prepare, env) in ways.items():
                case += 1
                with self.subTest(mode=mode, way=way):
                    dirs = harness.UserDirs(self.dirs.root / f"case{case}")
                    prepare(dirs)
                    client, window, matches = self.start(f"case{case}", dirs,
                                                         {**mode_env, **env})
                    self.assertIs(matches, dark)
                    self.wait_canvas(window, dark)
                    self.close(client, window)

    def test_a_change_while_running_reaches_the_page(self):
        if "WAYLAND_DISPLAY" in self.display.env():
            self.skipTest("XSETTINGS is the X11 desktop's way; the portal test covers Wayland")
        if shutil.which("xsettingsd") is None:
            self.fail("xsettingsd is not installed (tools/install-deps.sh)")
        case = 0
        for mode, mode_env in MODES.items():
            case += 1
            with self.subTest(mode=mode):
                dirs = harness.UserDirs(self.dirs.root / f"case{case}")
                daemon = XSettingsDaemon(self.display, dirs.root, "Adwaita")
                self.addCleanup(daemon.stop)
                changes = len(self.reports("change"))
                client, window, matches = self.start(f"live{case}", dirs, mode_env)
                self.assertIs(matches, False)
                daemon.change_theme("Adwaita-dark")
                self.assertIs(self.server.wait_for_report("change", 20, index=changes), True)
                self.wait_canvas(window, True)
                daemon.change_theme("Adwaita")
                self.assertIs(self.server.wait_for_report("change", 20, index=changes + 1),
                              False)
                self.wait_canvas(window, False)
                self.close(client, window)
                daemon.stop()


    def start_portal(self, dirs: harness.UserDirs, value: int, *options: str):
        """A session bus with the stand-in settings portal on it; returns the bus and the
        portal (write a number and a newline to its stdin to change the colour scheme)."""
        bus = harness.SessionBus(dirs)
        bus.start()
        self.addCleanup(bus.stop)
        ready = dirs.root / "portal-ready"
        portal = subprocess.Popen([GIO_PYTHON, FAKE_PORTAL, bus.address, str(ready), str(value),
                                   *options], stdin=subprocess.PIPE, text=True,
                                  start_new_session=True)
        self.addCleanup(portal.wait, timeout=harness.scaled(10))
        self.addCleanup(portal.stdin.close)
        harness.poll(ready.exists, harness.scaled(20), "the settings portal to own its name")
        return bus, portal

    def test_the_settings_portal_style_at_start_and_while_running(self):
        if GIO_PYTHON is None:
            self.fail("no Python with GLib's bindings (python3-gi) to play the portal")
        cases = [("ReadOne", (), {}), ("Read only (version 1)", ("--version-1",), {}),
                 ("automation", (), {"VASK_OPS_AUTOMATION": "true"})]
        for i, (case, options, env) in enumerate(cases):
            with self.subTest(case):
                dirs = harness.UserDirs(self.dirs.root / f"portal{i}")
                bus, portal = self.start_portal(dirs, 1, *options)
                changes = len(self.reports("change"))
                # The first page already starts dark: no light page first.
                client, window, matches = self.start(f"portal{i}", dirs, env, bus=bus)
                self.assertIs(matches, True)
                self.wait_canvas(window, True)
                for n, (value, dark) in enumerate([(0, False), (1, True), (2, False)]):
                    portal.stdin.write(f"{value}\n")
                    portal.stdin.flush()
                    self.assertIs(self.server.wait_for_report("change", 20, index=changes + n),
                                  dark, f"colour scheme {value}")
                    self.wait_canvas(window, dark)
                self.close(client, window)

    def test_a_portal_that_does_not_answer_holds_up_nothing(self):
        if GIO_PYTHON is None:
            self.fail("no Python with GLib's bindings (python3-gi) to play the portal")
        dirs = harness.UserDirs(self.dirs.root / "silent")
        bus, portal = self.start_portal(dirs, 1, "--silent")
        changes = len(self.reports("change"))
        # The window and the page come while the portal still holds the client's call, in the
        # toolkit's style.
        client, window, matches = self.start("silent", dirs, {}, bus=bus)
        self.assertTrue((dirs.root / "portal-ready.asked").exists())
        self.assertIs(matches, False)
        # The answer that comes later still counts.
        portal.stdin.write("answer\n")
        portal.stdin.flush()
        self.assertIs(self.server.wait_for_report("change", 20, index=changes), True)
        self.wait_canvas(window, True)
        self.close(client, window)

    def test_no_portal_preference_keeps_the_toolkit_setting(self):
        if GIO_PYTHON is None:
            self.fail("no Python with GLib's bindings (python3-gi) to play the portal")
        dirs = harness.UserDirs(self.dirs.root / "keep")
        settings_ini(dirs, True)
        bus, portal = self.start_portal(dirs, 0)
        changes = len(self.reports("change"))
        client, window, matches = self.start("keep", dirs, {}, bus=bus)
        self.assertIs(matches, True)
        for n, (value, dark) in enumerate([(2, False), (0, True)]):
            portal.stdin.write(f"{value}\n")
            portal.stdin.flush()
            self.assertIs(self.server.wait_for_report("change", 20, index=changes + n), dark,
                          f"colour scheme {value}")
        self.close(client, window)


if __name__ == "__main__":
    harness.main()
