# SPDX-License-Identifier: MIT
"""End to end: how the client's window and process end (window-manager close, the Close Window
items, Quit), a second launch while one runs, full screen over a maximised window and the
minimum size as the window manager enforces it."""
# ctest-timeout: 240

import json
import sys
from pathlib import Path

import harness

# Keys after F10 (which opens the application menu) that reach the Window menu's Close Window:
# past the application menu, File, Edit and View; separators are skipped. (File > Close Window,
# Ctrl+W and Ctrl+Q ending with 0 are covered by test_menu.py.)
WINDOW_CLOSE_WINDOW = ["Right"] * 4 + ["Down"] * 3  # Minimize, Zoom, Close Window

MAXIMISED = {"_NET_WM_STATE_MAXIMIZED_VERT", "_NET_WM_STATE_MAXIMIZED_HORZ"}
FULL_SCREEN = {"_NET_WM_STATE_FULLSCREEN"}
MIN_SIZE = (1024, 700)

TRIVIAL = str(Path(__file__).with_name("trivial_x_client.py"))
UNLOAD_PATH = "/unload/"
SETUP_FAILED = "Failed to setup app: error encountered during setup hook: "

# The probe page. It does what a page can to hear about the end of its window: it asks the
# bridge for the close-requested event, puts a listener for it where the shell's emit function
# looks, and sends a beacon to the server from pagehide, unload and beforeunload. It reports
# "ready" with the bridge's answer to the listen command, and "resize" with its viewport size;
# with ?next=<path> it then goes on to that page.
PROBE = """<!doctype html><html><head><meta charset='utf-8'>REPORT</head><body><p>NAME</p>
<script>
const name = NAME_JSON;
for (const type of ['pagehide', 'unload', 'beforeunload'])
  addEventListener(type, () => navigator.sendBeacon(UNLOAD_JSON + name + '/' + type, type));
addEventListener('resize', () => vaskReport('resize', [innerWidth, innerHeight]));
(async () => {
  const bridge = window.__VASK_BRIDGE__;
  const handler = bridge.transformCallback((event) => vaskReport('close-requested', event));
  const listeners = {};
  for (let id = 0; id < 64; id++)
    listeners[id] = {event: 'vask://close-requested', id, handlerId: handler};
  window.__internal_unstable_listeners_object_id__ = {'vask://close-requested': listeners};
  let listen;
  try {
    const args = {event: 'vask://close-requested', target: {kind: 'Any'}, handler};
    listen = {ok: await bridge.invoke('plugin:event|listen', args)};
  } catch (error) {
    listen = {err: String(error)};
  }
  await vaskReport('ready', {listen, viewport: [innerWidth, innerHeight]});
  const next = new URLSearchParams(location.search).get('next');
  if (next) location.href = next;
})();
</script></body></html>"""


def probe_page(server: harness.ProbeServer, name: str) -> str:
    return (PROBE.replace("REPORT", server.report_script()).replace("NAME_JSON", json.dumps(name))
            .replace("UNLOAD_JSON", json.dumps(server.url(UNLOAD_PATH))).replace("NAME", name))


class LifecycleTestCase(harness.ClientTestCase):

    def start(self, page: str = "app", query: str = "", **options):
        """The client on a probe page; returns it and its window once the page is ready."""
        url = self.server.add(f"/{page}", probe_page(self.server, page)) + query
        earlier = self.count_reports("ready")
        client = self.start_client(url=url, **options)
        window = client.wait_window()
        ready = self.server.wait_for_report("ready", index=earlier)
        self.assertEqual(ready["listen"],
                         {"err": "Command plugin:event|listen not allowed by ACL"})
        self.viewport = ready["viewport"]
        return client, window

    def count_reports(self, name: str) -> int:
        return sum(1 for report in list(self.server.reports) if report["name"] == name)

    def unload_requests(self, page: str | None = None) -> list[str]:
        prefix = UNLOAD_PATH + (f"{page}/" if page else "")
        return [r.path for r in list(self.server.requests) if r.path.startswith(prefix)]

    def choose(self, window: harness.Window, keys: list[str]) -> None:
        """Opens the menu bar with F10 and activates the item `keys` lead to."""
        window.key("F10")
        harness.poll(self.display.popup_menus, harness.scaled(10), "the menu to open")
        self.display.key(*keys, "Return")

    def wait_state(self, window: harness.Window, present: set[str],
                   absent: set[str] = frozenset()) -> None:
        def reached():
            state = window.net_wm_state()
            return present <= state and not absent & state

        try:
            harness.poll(reached, harness.scaled(10), f"{present} without {absent}")
        except TimeoutError:
            self.fail(f"window state {sorted(window.net_wm_state())}: wanted {sorted(present)} "
                      f"without {sorted(absent)}")

    def wait_gone(self, processes: list[tuple[int, str]]) -> None:
        """Waits until the given processes (from _identity: the client's web and network
        processes) have ended."""
        harness.poll(lambda: not any(_identity(pid) == known for pid, known in processes),
                     harness.scaled(20), "the client's helper processes to end")


def _identity(pid: int) -> str | None:
    """The start time of a running process, which tells it apart from a later one with the
    same id; None when it has ended (or is a zombie)."""
    try:
        fields = Path(f"/proc/{pid}/stat").read_text().rsplit(") ", 1)[1].split()
    except (OSError, IndexError):
        return None
    return None if fields[0] == "Z" else fields[19]


class EndingTest(LifecycleTestCase):

    @harness.known_failure_with("gtk4", "a menu item chosen by key on sway does not run (Window > "
                                "Close Window)", server="wayland")
    def test_closing_the_window_ends_with_status_0(self):
        ways = {
            "window manager close": lambda w: w.close(),  # on Wayland: xdg_toplevel.close
            "Window > Close Window": lambda w: self.choose(w, WINDOW_CLOSE_WINDOW),
        }
        for name, act in ways.items():
            with self.subTest(name):
                client, window = self.start()
                act(window)
                self.assertEqual(client.wait_exit(), 0, client.stderr_text())
                self.assertEqual(client.stdout(), b"")

    def test_quit_sends_no_close_request_and_the_page_no_unload_request(self):
        self.server.add("/second", probe_page(self.server, "second"))
        # The first page moves on to the second by itself: its pagehide beacon shows that an
        # unload-time request does reach the server.
        client, window = self.start("first", "?next=/second")
        self.server.wait_for_request(lambda r: r.path == UNLOAD_PATH + "first/pagehide",
                                     what="the first page's pagehide beacon")
        self.server.wait_for_report("ready", index=1)
        helpers = [(pid, _identity(pid)) for pid, _ in client.descendants()]
        self.assertTrue(helpers, "no web process below the client")
        window.key("ctrl+q")
        self.assertEqual(client.wait_exit(), 0, client.stderr_text())
        # A beacon would travel through the network process: wait until that is gone too.
        self.wait_gone(helpers)
        self.assertEqual(self.unload_requests("second"), [])
        self.assertEqual(self.count_reports("close-requested"), 0)
        self.assertEqual(client.stdout(), b"")


class SingleInstanceTest(LifecycleTestCase):

    def take_focus(self) -> harness.Window:
        """Another program's window, made the active one."""
        other = self.start_client(executable=sys.executable, name="other", url=None, args=[
            TRIVIAL, self.server.url("/report"), "400", "300", "100", "100", "Other"])
        window = other.wait_window()
        window.activate()
        harness.poll(lambda: self.display.active_window() == window, harness.scaled(10),
                     "the other window to become active")
        return window

    @harness.skip_on("kwin", "KWin grants the harness no activation token while another "
                     "window is active (only launchers it trusts get one), and without one it "
                     "only marks the window")
    @harness.known_failure_with("gtk4", "the running window is not activated by a second "
                                "launch", server="wayland")
    def test_second_launch_on_one_session_bus_presents_the_running_window(self):
        bus = harness.SessionBus(self.dirs)
        bus.start()
        self.addCleanup(bus.stop)
        first, window = self.start(bus=bus)
        # The user worked in the window before going to another program: on Wayland the
        # compositor grants a window's request for the focus only after input it gave it.
        window.click(700, 500)
        self.take_focus()
        # Started as a launcher starts it: a compositor that prevents focus stealing (GNOME,
        # KDE) raises the window only for the launcher's token.
        second = self.start_client(url=self.server.url("/app"), bus=bus, name="second",
                                   env=self.display.activation_env())
        self.assertEqual(second.wait_exit(), 0, second.stderr_text())
        harness.poll(lambda: self.display.active_window() == window, harness.scaled(10),
                     "the running window to become active")
        self.assertIsNone(first.returncode)
        self.assertEqual(self.count_reports("ready"), 1)  # no second page was loaded
        self.assertEqual([w for w in self.display.managed_windows()
                          if w.net_wm_name() == "VASK ops"], [window])
        window.close()
        self.assertEqual(first.wait_exit(), 0, first.stderr_text())

    def test_second_launch_with_a_bad_address_fails_before_handing_over(self):
        bus = harness.SessionBus(self.dirs)
        bus.start()
        self.addCleanup(bus.stop)
        first, window = self.start(bus=bus)
        other = self.take_focus()
        bad = [("empty text", "", "relative URL without a base"),
               ("data address", "data:text/html,<p>hi</p>",
                "invalid window url: data URLs are not supported without the `webview-data-url` "
                "feature.")]
        for i, (case, url, text) in enumerate(bad):
            with self.subTest(case):
                second = self.start_client(url=url, bus=bus, name=f"bad{i}")
                self.assertEqual(second.wait_exit(), 101, second.stderr_text())
                self.assertIn(f"\n{SETUP_FAILED}{text}\n", second.stderr_text())
        # The running client was not asked for anything: its window did not come forward.
        self.assertEqual(self.display.active_window(), other)
        self.assertIsNone(first.returncode)
        window.close()
        self.assertEqual(first.wait_exit(), 0, first.stderr_text())

    def test_second_launch_restores_a_minimised_window(self):
        if self.display.server == "wayland":
            self.skipTest("the compositor has no minimised state a client could be restored from")
        bus = harness.SessionBus(self.dirs)
        bus.start()
        self.addCleanup(bus.stop)
        first, window = self.start(bus=bus)
        self.display.run("xdotool", "windowminimize", "--sync", str(window.id))
        self.wait_state(window, {"_NET_WM_STATE_HIDDEN"})
        second = self.start_client(url=self.server.url("/app"), bus=bus, name="second")
        self.assertEqual(second.wait_exit(), 0, second.stderr_text())
        self.wait_state(window, set(), {"_NET_WM_STATE_HIDDEN"})
        harness.poll(lambda: self.display.active_window() == window, harness.scaled(10),
                     "the restored window to become active")
        self.assertEqual(self.count_reports("ready"), 1)
        window.close()
        self.assertEqual(first.wait_exit(), 0, first.stderr_text())

    def test_without_a_session_bus_every_launch_is_its_own_instance(self):
        first, one = self.start()
        second, two = self.start()
        self.assertNotEqual(one, two)
        self.assertEqual(self.count_reports("ready"), 2)
        for client, window in ((first, one), (second, two)):
            window.close()
            self.assertEqual(client.wait_exit(), 0, client.stderr_text())


class WindowGeometryTest(LifecycleTestCase):

    @harness.skip_on_wayland("sway has no maximised state for a floating window")
    def test_leaving_full_screen_restores_a_maximised_window(self):
        client, window = self.start()
        self.display.run("wmctrl", "-i", "-r", hex(window.id), "-b",
                         "add,maximized_vert,maximized_horz")
        self.wait_state(window, MAXIMISED)
        window.key("F11")
        self.wait_state(window, FULL_SCREEN)
        # The menu bar is hidden in full screen: the page gets the whole screen.
        harness.poll(lambda: list(self.display.size) in self.resizes(), harness.scaled(10),
                     "the page to fill the screen")
        window.key("F11")
        self.wait_state(window, MAXIMISED, FULL_SCREEN)
        self.assertIn("_NET_WM_ACTION_RESIZE", window.allowed_actions())
        area = window.client_area()
        self.assertLess(area.height, self.display.size[1])
        self.assertEqual(area.width, self.display.size[0])

    def resizes(self) -> list[list[int]]:
        return [r["data"] for r in list(self.server.reports) if r["name"] == "resize"]

    def test_a_resize_below_the_minimum_stops_at_the_minimum(self):
        # The minimum is the page's: the window adds its menu bar above it.
        client, window = self.start()
        bar = window.client_area().height - self.viewport[1]
        self.assertGreater(bar, 0)
        minimum = (MIN_SIZE[0], MIN_SIZE[1] + bar)
        if self.display.server == "x11":
            self.assertEqual(window.normal_hints()["program specified minimum size"], minimum)
            self.display.run("xdotool", "windowsize", str(window.id), "600", "400")
        else:  # the compositor keeps a resize within the minimum the client asks for
            window.resize(600, 400)
        harness.poll(lambda: list(MIN_SIZE) in self.resizes(), harness.scaled(10),
                     f"the page to be resized to {MIN_SIZE}; it reported {self.resizes()}")
        # The page can hear of its new size before the compositor has the window's new frame.
        try:
            harness.poll(lambda: window.client_area().width == minimum[0], harness.scaled(5),
                         "the compositor to show the window at its new size")
        except TimeoutError:
            pass  # the assertion below says what size it has
        geometry = window.client_area()
        self.assertEqual((geometry.width, geometry.height), minimum)
        self.assertEqual(self.resizes()[-1], list(MIN_SIZE))
        self.assertIsNone(client.returncode)


if __name__ == "__main__":
    harness.main()
