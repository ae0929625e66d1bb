# SPDX-License-Identifier: MIT
"""Self-test of the end-to-end harness, against a trivial X client instead of the real one."""

import json
import os
import select
import stat
import subprocess
import sys
import time
import unittest
import urllib.error
import urllib.request
from pathlib import Path

import harness

TRIVIAL = str(Path(__file__).with_name("trivial_x_client.py"))


class DisplayTest(harness.ClientTestCase):

    @harness.skip_on_wayland("Xvfb's depth, the window manager's root property, X authority")
    def test_screen_window_manager_and_authority(self):
        self.assertEqual(self.display.screen_size(), (1920, 1200))
        self.assertEqual(self.display.screen_depth(), 24)
        self.assertIsNotNone(self.display.root_property("_NET_SUPPORTING_WM_CHECK"))
        self.assertEqual(self.display.managed_windows(), [])
        # Without the display's cookie nothing connects.
        refused = subprocess.run(["xdpyinfo"], env={"PATH": os.environ["PATH"],
                                                    "DISPLAY": self.display.name,
                                                    "XAUTHORITY": "/dev/null"},
                                 capture_output=True, timeout=20)
        self.assertNotEqual(refused.returncode, 0)

    @unittest.skipUnless(harness.ON_WAYLAND, "the Wayland compositor")
    def test_compositor_runs_unprivileged_with_its_own_runtime_dir(self):
        self.assertNotEqual(os.geteuid(), 0)
        self.assertEqual(self.display.screen_size(), (1920, 1200))
        self.assertEqual(self.display.managed_windows(), [])
        runtime = self.display.runtime
        self.assertEqual(stat.S_IMODE(os.stat(runtime).st_mode), 0o700)
        self.assertEqual(os.stat(runtime).st_uid, os.geteuid())

    def test_two_displays_side_by_side(self):
        options = {} if harness.ON_WAYLAND else {"window_manager": False}
        with harness.make_display(**options) as other:
            self.assertNotEqual(other.name, self.display.name)
            self.assertEqual(other.screen_size(), (1920, 1200))

    def test_clipboard(self):
        self.assertIsNone(self.display.clipboard())
        self.display.set_clipboard("copied \u00e9")
        self.assertEqual(self.display.clipboard(), "copied \u00e9")

    def test_user_dirs_are_fresh_and_private(self):
        env = self.dirs.env()
        self.assertEqual(stat.S_IMODE(os.stat(env["XDG_RUNTIME_DIR"]).st_mode), 0o700)
        for key in ("HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_CONFIG_HOME"):
            self.assertTrue(Path(env[key]).is_dir(), key)
            self.assertEqual(list(Path(env[key]).iterdir()) if key != "HOME" else [], [])


def read_until(fd: int, marker: bytes | None, timeout: float, what: str) -> None:
    """Reads a pipe until marker has been read (None: until end of file), waiting with select."""
    deadline = time.monotonic() + timeout
    data = b""
    while True:
        remaining = deadline - time.monotonic()
        if remaining <= 0:
            raise AssertionError(f"timed out after {timeout:.1f} s waiting for {what}")
        ready, _, _ = select.select([fd], [], [], remaining)
        if not ready:
            continue
        chunk = os.read(fd, 65536)
        if not chunk:
            if marker is None:
                return
            raise AssertionError(f"{what}: the output ended first")
        data = data[-64:] + chunk
        if marker is not None and marker in data:
            return


class UnitProgramDisplayTest(unittest.TestCase):
    """The GTK unit program's private X server: once the program dies, nothing of it holds the
    program's output open (CTest waited for ever on that pipe) and the server is gone."""

    @harness.skip_on_wayland("the unit program brings its own X server; once is enough")
    def test_killed_program_leaves_no_server_holding_its_output(self):
        program = os.environ.get("VASK_GTK_UNIT_TESTS")
        if not program:
            self.fail("VASK_GTK_UNIT_TESTS is not set (CTest sets it to the GTK unit program)")
        process = subprocess.Popen([program, "--gtest_filter=WebViewTest.*"],
                                   stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                                   stderr=subprocess.STDOUT, start_new_session=True)
        servers: list[int] = []
        try:
            # The first test runs once the program's environment, its X server too, is up.
            read_until(process.stdout.fileno(), b"[ RUN", harness.scaled(60),
                       "the unit program's first test")
            servers = [pid for pid in harness._children(process.pid)
                       if Path(f"/proc/{pid}/comm").read_text().strip() == "Xvfb"]
            self.assertEqual(len(servers), 1, "the program's own X server")
            process.kill()
            process.wait(timeout=harness.scaled(10))
            # End of file on the pipe: no process is left holding it.
            read_until(process.stdout.fileno(), None, harness.scaled(20),
                       "the end of the killed program's output")
            harness.poll(lambda: not Path(f"/proc/{servers[0]}").exists() or
                         Path(f"/proc/{servers[0]}/stat").read_text().split()[2] == "Z",
                         harness.scaled(10), "the program's X server to end")
        finally:
            for pid in servers:
                try:
                    os.kill(pid, 9)
                except ProcessLookupError:
                    pass
            if process.poll() is None:
                process.kill()
            process.stdout.close()


class ProbeServerTest(unittest.TestCase):

    def setUp(self):
        self.server = harness.ProbeServer()
        self.addCleanup(self.server.close)

    def test_pages_headers_and_records(self):
        self.server.add("/page", "<p>hi</p>", headers={"X-Probe": "1"})
        self.server.add("/dyn", lambda r: harness.Page(r.path.encode(), "text/plain"))
        with urllib.request.urlopen(self.server.url("/page?q=1"), timeout=10) as reply:
            self.assertEqual(reply.read(), b"<p>hi</p>")
            self.assertEqual(reply.headers["X-Probe"], "1")
            self.assertEqual(reply.headers["Content-Type"], "text/html; charset=utf-8")
        with urllib.request.urlopen(self.server.url("/dyn?a=b"), timeout=10) as reply:
            self.assertEqual(reply.read(), b"/dyn?a=b")
        with self.assertRaises(urllib.error.HTTPError) as missing:
            urllib.request.urlopen(self.server.url("/missing"), timeout=10)
        self.assertEqual(missing.exception.code, 404)
        self.assertEqual([(r.method, r.path) for r in self.server.requests],
                         [("GET", "/page?q=1"), ("GET", "/dyn?a=b"), ("GET", "/missing")])

    def test_reports(self):
        def post(body: bytes) -> int:
            request = urllib.request.Request(self.server.url("/report"), body, method="POST")
            try:
                with urllib.request.urlopen(request, timeout=10) as reply:
                    return reply.status
            except urllib.error.HTTPError as error:
                return error.code

        self.assertEqual(post(json.dumps({"name": "a", "data": [1]}).encode()), 200)
        self.assertEqual(post(json.dumps({"name": "a", "data": [2]}).encode()), 200)
        for bad in (b"not json", b"[]", json.dumps({"data": 1}).encode()):
            self.assertEqual(post(bad), 400, bad)
        self.assertEqual(self.server.wait_for_report("a"), [1])
        self.assertEqual(self.server.wait_for_report("a", index=1), [2])
        with self.assertRaises(AssertionError):
            self.server.wait_for_report("a", timeout=0.2, index=2)
        with self.assertRaises(AssertionError):
            self.server.assert_quiet(0.1)  # requests have arrived


class TrivialClientTest(harness.ClientTestCase):

    def start_trivial(self, **options) -> harness.Client:
        args = [TRIVIAL, self.server.url("/report"), "640", "480", "320", "200", "Trivial \u00e9"]
        return self.start_client(executable=sys.executable, args=args, **options)

    def test_window_properties_keys_and_close(self):
        client = self.start_trivial(url=b"http://127.0.0.1/\xff")
        env = {k: bytes.fromhex(v) for k, v in self.server.wait_for_report("env").items()}
        self.assertEqual(env["VASK_OPS_APP_URL"], b"http://127.0.0.1/\xff")
        self.assertEqual(env["HOME"].decode(), str(self.dirs.home))
        self.assertEqual(env["XDG_RUNTIME_DIR"].decode(), str(self.dirs.runtime))
        self.assertEqual(env["DBUS_SESSION_BUS_ADDRESS"].decode(), self.dirs.unreachable_bus())
        self.assertEqual("WEBKIT_DISABLE_SANDBOX_THIS_IS_DANGEROUS" in env,
                         harness.SANDBOX_UNAVAILABLE is not None)

        window = client.wait_window(timeout=20)
        self.assertEqual(client.windows(), [window])
        self.assertEqual(window.net_wm_name(), "Trivial \u00e9")
        self.assertEqual(window.wm_class(), ("trivial", "Trivial"))
        self.assertEqual(window.pid(), client.pid)
        area = window.client_area()
        self.assertEqual((area.width, area.height), (640, 480))
        if not harness.ON_WAYLAND:  # (through XWayland, sway centres every floating window)
            self.assertEqual(window.normal_hints()["program specified minimum size"], (320, 200))
            # No position given: the harness's openbox puts it in the top-left corner.
            self.assertLess(window.frame().x, 50)

        window.key("a")
        self.assertEqual(self.server.wait_for_report("key"), "a")
        window.click(30, 40)
        self.assertEqual(self.server.wait_for_report("button"), [1, 30, 40])
        # The window's background is white, the empty screen black (sway's: dark grey).
        self.assertEqual(self.display.pixel(area.x + 10, area.y + 10), (255, 255, 255))
        self.assertEqual(self.display.pixel(1900, 1190),
                         (0x40, 0x40, 0x40) if harness.ON_WAYLAND else (0, 0, 0))

        window.close()
        self.assertEqual(client.wait_exit(timeout=20), 0)
        self.assertEqual(client.stderr(), b"")

    def test_private_and_shared_buses(self):
        private = self.start_trivial(url=None, bus="private", name="private")
        env = {k: bytes.fromhex(v) for k, v in self.server.wait_for_report("env").items()}
        self.assertNotIn("VASK_OPS_APP_URL", env)
        self.assertNotEqual(env["DBUS_SESSION_BUS_ADDRESS"].decode(),
                            self.dirs.unreachable_bus())
        self.assertNotEqual(private.pid, private.process.pid)  # the child of dbus-run-session
        private.wait_window(timeout=20).close()
        self.assertEqual(private.wait_exit(timeout=20), 0)

        with harness.SessionBus(self.dirs) as bus:
            for name in ("first", "second"):
                self.start_trivial(url=None, bus=bus, name=name)
            addresses = {bytes.fromhex(self.server.wait_for_report("env", index=i)
                                       ["DBUS_SESSION_BUS_ADDRESS"]).decode()
                         for i in (1, 2)}
            self.assertEqual(addresses, {bus.address})

    @harness.skip_on("kwin", "KWin knows an XWayland window's process only from _NET_WM_PID")
    def test_windows_are_found_without_net_wm_pid(self):
        client = self.start_trivial(url=None, env={"TRIVIAL_NO_PID": "1"})
        window = client.wait_window(timeout=20)
        if harness.ON_WAYLAND:  # sway knows an XWayland window's process all the same
            self.assertEqual(window.pid(), client.pid)
        else:
            self.assertIsNone(window.pid())  # the property is not there
        self.assertEqual(client.windows(), [window])
        window.close()
        self.assertEqual(client.wait_exit(timeout=20), 0)

    def test_client_that_ends_early_fails_the_window_wait(self):
        client = self.start_client(url=None, executable="/bin/false")
        with self.assertRaisesRegex(AssertionError, "ended with status 1"):
            client.wait_window(timeout=10)


if __name__ == "__main__":
    harness.main()
