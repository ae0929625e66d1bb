# SPDX-License-Identifier: MIT
"""Start-up of the real client: the fatal report for addresses that do not parse, for a session
bus that refuses the application's name and for website data directories that cannot be made,
a failed or handed-off start that writes nothing, the main window for an address that parses,
the fallback for a value that is not UTF-8, and arguments that change nothing."""

import re
from pathlib import Path

import harness

# The identifier is also the program name, so it names the window's class.
IDENTITY_HEADER = Path(__file__).resolve().parents[2] / "config" / "identity.h"
IDENTIFIER = re.search(r'kIdentifier = "([^"]+)"', IDENTITY_HEADER.read_text()).group(1)

SETUP_FAILED = "Failed to setup app: error encountered during setup hook: "

BAD_ADDRESSES = [
    # (case, VASK_OPS_APP_URL, display text of the failure)
    ("empty text", "", "relative URL without a base"),
    ("bare host", "ops.example.org", "relative URL without a base"),
    ("no host", "https://", "empty host"),
    ("space in the host", "https://ops example.org/", "invalid domain character"),
    ("port above 65535", "https://ops.example.org:65536/", "invalid port number"),
    ("port not a number", "https://ops.example.org:8o/", "invalid port number"),
    ("bad IPv4 address", "https://1.2.3.256", "invalid IPv4 address"),
    ("unclosed IPv6 address", "https://[::1", "invalid IPv6 address"),
    ("joiner in the host", "https://\u200d.example/", "invalid international domain name"),
    ("data address", "data:text/html,<p>hello</p>",
     "invalid window url: data URLs are not supported without the `webview-data-url` feature."),
]


class FatalReportTest(harness.ClientTestCase):

    def assert_fatal_report(self, client: harness.Client, message: str | re.Pattern
                            ) -> list[str]:
        """Status 101, nothing on stdout, and the report's four lines first on stderr (the
        message exactly, or matching a pattern); returns the lines that follow them."""
        self.assertEqual(client.wait_exit(timeout=30), 101, client.stderr_text())
        self.assertEqual(client.stdout(), b"")
        lines = client.stderr().decode(errors="replace").split("\n")
        self.assertGreaterEqual(len(lines), 4, lines)
        blank, header, text, hint = lines[:4]
        self.assertEqual(blank, "")
        # The failing thread is the main one, whose OS thread id is the process id.
        self.assertRegex(header, r"\bmain\b")
        self.assertRegex(header, rf"\b{client.process.pid}\b")
        self.assertRegex(header, r"[\w./-]+:\d+:\d+")
        if isinstance(message, re.Pattern):
            self.assertRegex(text, message)
        else:
            self.assertEqual(text, message)
        self.assertIn("VASK_OPS_BACKTRACE", hint)
        return lines[4:]

    def test_addresses_that_do_not_parse(self):
        # The cases open no window, so they run side by side.
        clients = [(case, self.start_client(url=url, name=f"bad{i}"), text)
                   for i, (case, url, text) in enumerate(BAD_ADDRESSES)]
        for case, client, text in clients:
            with self.subTest(case):
                rest = self.assert_fatal_report(client, SETUP_FAILED + text)
                self.assertEqual(rest, [""])  # the report ends with its hint line
        self.assertEqual(self.server.requests, [])

    def test_backtrace_setting_adds_a_backtrace(self):
        client = self.start_client(url="", env={"VASK_OPS_BACKTRACE": "1"})
        rest = self.assert_fatal_report(client, SETUP_FAILED + "relative URL without a base")
        # Frames carry code addresses, whatever their symbols.
        frames = [line for line in rest if re.search(r"0x[0-9a-fA-F]+", line)]
        self.assertGreater(len(frames), 3, rest)

    def assert_wrote_nothing(self, dirs: harness.UserDirs) -> None:
        """Neither the client's website data directories nor the media registry's were made."""
        for root in (dirs.data, dirs.cache):
            if root.is_dir():
                self.assertEqual(sorted(p.name for p in root.rglob("*")), [], root)

    def test_a_session_bus_that_refuses_the_name(self):
        bus = harness.SessionBus(self.dirs, policy=(
            f'<policy context="mandatory"><deny own="{IDENTIFIER}"/></policy>'))
        bus.start()
        self.addCleanup(bus.stop)
        # The toolkit's accessibility bridge warns on a bus without the accessibility service;
        # the report has to come first on stderr.
        client = self.start_client(url=self.server.url("/never"), bus=bus,
                                   env={"NO_AT_BRIDGE": "1"})
        rest = self.assert_fatal_report(client, re.compile(
            r"^VASK ops desktop client failed: failed to register the application: .+"))
        self.assertEqual(rest, [""])
        self.assertEqual(self.server.requests, [])
        self.assert_wrote_nothing(self.dirs)

    def test_website_data_directories_that_cannot_be_made(self):
        def file_at(path: Path) -> Path:
            path.parent.mkdir(parents=True, exist_ok=True)
            path.write_text("not a directory\n")
            return path

        cases = [
            # (case, environment, the directory that cannot be made, from the case's dirs)
            ("data home is a file", lambda d: {"XDG_DATA_HOME": str(file_at(d.root / "data"))},
             lambda d: d.root / "data" / IDENTIFIER),
            ("cache home is a file",
             lambda d: {"XDG_CACHE_HOME": str(file_at(d.root / "cache"))},
             lambda d: d.root / "cache" / IDENTIFIER),
            ("the data directory's name is a file",
             lambda d: file_at(d.data / IDENTIFIER) and {}, lambda d: d.data / IDENTIFIER),
        ]
        started = []
        for i, (case, env, bad) in enumerate(cases):
            dirs = harness.UserDirs(self.dirs.root / f"case{i}")
            client = harness.Client(self.display, dirs, url=self.server.url("/never"),
                                    env=env(dirs), name=f"case{i}")
            self.clients.append(client)
            started.append((case, client, bad(dirs), dirs))
        for case, client, bad, dirs in started:
            with self.subTest(case):
                rest = self.assert_fatal_report(client, re.compile(
                    "^" + re.escape(SETUP_FAILED + "runtime error: failed to create webview: "
                                    f"cannot create the website data directory {bad}: ") + ".+"))
                self.assertEqual(rest, [""])
                for root in (dirs.data, dirs.cache):
                    if root.is_dir():
                        self.assertFalse((root / IDENTIFIER).is_dir(), root)
                        self.assertFalse(any(root.rglob("gstreamer-1.0")), root)
        self.assertEqual(self.server.requests, [])

    def test_failed_and_handed_off_starts_write_nothing(self):
        failed = self.start_client(url="", name="bad")
        self.assertEqual(failed.wait_exit(), 101, failed.stderr_text())
        self.assert_wrote_nothing(self.dirs)

        bus = harness.SessionBus(self.dirs)
        bus.start()
        self.addCleanup(bus.stop)
        self.server.add("/app", "<!doctype html><title>app</title>" + self.server.report_script()
                        + "<script>vaskReport('ready', true)</script>")
        first = self.start_client(url=self.server.url("/app"), bus=bus, name="first")
        window = first.wait_window()
        self.server.wait_for_report("ready", 30)
        # A second start with other directories hands over and leaves its own untouched.
        second_dirs = harness.UserDirs(self.dirs.root / "second")
        second = harness.Client(self.display, second_dirs, url=self.server.url("/app"), bus=bus,
                                name="second")
        self.clients.append(second)
        self.assertEqual(second.wait_exit(), 0, second.stderr_text())
        self.assert_wrote_nothing(second_dirs)
        window.close()
        self.assertEqual(first.wait_exit(), 0, first.stderr_text())


class MainWindowTest(harness.ClientTestCase):

    def probe(self, path: str = "/probe", name: str = "href") -> str:
        # The page's own title must not become the window's.
        return self.server.add(path, self.server.probe_page(
            name, "{href: location.href, viewport: [innerWidth, innerHeight]}",
            head="<title>Page title</title>"))

    def assert_main_window(self, client: harness.Client, report: dict | None
                           ) -> harness.Window:
        """The window's title and size rules. report is the probe's, None when the client shows
        another page. The sizes are the page's viewport: the window adds its menu bar above."""
        window = client.wait_window(timeout=30)
        self.assertEqual(window.net_wm_name(), "VASK ops")
        area = window.client_area()
        if self.display.server == "x11":  # on Wayland the minimum is checked by resizing
            hints = window.normal_hints()
            self.assertNotIn("program specified maximum size", hints)
        if report is None:
            return window
        self.assertEqual(report["viewport"], [1440, 960])
        bar = area.height - report["viewport"][1]
        self.assertGreater(bar, 0, "no menu bar above the page")
        self.assertEqual((area.width, area.height), (1440, 960 + bar))
        if self.display.server == "x11":
            self.assertEqual(hints.get("program specified minimum size"), (1024, 700 + bar), hints)
        return window

    def assert_centred(self, window: harness.Window) -> None:
        if self.display.server == "wayland":
            return  # a Wayland client cannot place its window; the compositor does
        # The frame (menu bar and decorations included) is centred across the screen, with a
        # third of the spare height above it: somewhat above the middle. (The harness's openbox
        # has no panels, and would put an unpositioned window in the top-left corner.)
        frame = window.frame()
        self.assertIsNotNone(window.frame_extents())
        screen_w, screen_h = self.display.screen_size()
        asked = ((screen_w - frame.width) // 2, (screen_h - frame.height) // 3)
        self.assertEqual((frame.x, frame.y), asked,
                         f"frame {frame}, extents {window.frame_extents()}")

    def close_and_expect_status_0(self, client: harness.Client, window: harness.Window):
        window.close()
        self.assertEqual(client.wait_exit(timeout=30), 0, client.stderr_text())
        self.assertEqual(client.stdout(), b"")

    def test_valid_address_with_spaces_opens_one_centred_window(self):
        target = self.probe() + "?x=1"
        client = self.start_client(url=f"  \t{target}  \n")
        report = self.server.wait_for_report("href")
        self.assertEqual(report["href"], target)
        window = self.assert_main_window(client, report)
        self.assertEqual(client.windows(), [window])
        self.assert_centred(window)
        harness.poll(lambda: self.display.active_window() == window, harness.scaled(10),
                     "the main window to become the active window")
        state = window.net_wm_state()
        for unwanted in ("ABOVE", "BELOW", "FULLSCREEN", "MAXIMIZED_HORZ", "MAXIMIZED_VERT",
                         "STICKY", "HIDDEN"):
            self.assertNotIn(f"_NET_WM_STATE_{unwanted}", state)
        if self.display.server == "x11":
            self.assertNotEqual(window.property("_NET_WM_DESKTOP"), "4294967295")  # all desktops
            actions = window.allowed_actions()
            for wanted in ("RESIZE", "CLOSE", "MINIMIZE", "MAXIMIZE_HORZ", "MOVE"):
                self.assertIn(f"_NET_WM_ACTION_{wanted}", actions)
            self.assertGreater(window.frame_extents()[2], 0)  # decorated: a title bar
            self.assertIn((32, 32), window.icon_sizes())
            self.assertEqual(window.wm_class()[0], IDENTIFIER)
        else:  # the desktop entry is matched by the app_id; the icon comes from it
            self.assertEqual(window.app_id(), IDENTIFIER)
        self.assertEqual(window.net_wm_name(), "VASK ops")  # the page's title did not win
        self.close_and_expect_status_0(client, window)
        self.assertEqual(client.own_stderr(), b"")

    def test_arguments_change_nothing(self):
        target = self.probe()
        self.probe("/argument", name="argument")
        args = ["--help", "--version", "--display=:99", "--gapplication-service",
                self.server.url("/argument"), "-x"]
        client = self.start_client(url=target, args=args)
        report = self.server.wait_for_report("href")
        self.assertEqual(report["href"], target)
        window = self.assert_main_window(client, report)
        self.assertEqual(client.windows(), [window])
        self.assert_centred(window)
        self.close_and_expect_status_0(client, window)
        self.assertNotIn("/argument", [r.path for r in self.server.requests])

    def test_value_not_utf8_opens_the_default_address(self):
        # Were the value decoded with replacement or with the bad byte dropped, the window would
        # load this server's page. The copy run here has a loopback port where nothing listens
        # as its built-in default, so the fallback reaches no other machine either.
        self.probe()
        client = self.start_client(url=self.server.url("/probe").encode() + b"\xff",
                                   executable=harness.loopback_client_path())
        window = self.assert_main_window(client, None)
        self.assertEqual(client.windows(), [window])
        self.server.assert_quiet(within=3)
        self.close_and_expect_status_0(client, window)
        self.assertEqual(client.own_stderr(), b"")


if __name__ == "__main__":
    harness.main()
