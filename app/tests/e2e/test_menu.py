# SPDX-License-Identifier: MIT
"""End to end: the menu bar, its shortcuts, the page-first key order and the About dialog."""

import json
import os
import subprocess
import time
import unittest

import harness

TEXT = "Menu probe text 42"
PASTED = "pasted by the menu"

# Keys after F10 (which opens the application menu) that reach an item of the menu bar.
APP_MENU = []
FILE_MENU = ["Right"]
EDIT_MENU = ["Right", "Right"]
ABOUT = APP_MENU + ["Down"]
QUIT = APP_MENU + ["Down"] * 3  # About, Hide, Quit (Services and Hide Others are not shown)
CLOSE_WINDOW = FILE_MENU + ["Down"]
CUT = EDIT_MENU + ["Down"] * 3  # Undo, Redo, Cut
COPY = EDIT_MENU + ["Down"] * 4
PASTE = EDIT_MENU + ["Down"] * 5
SELECT_ALL = EDIT_MENU + ["Down"] * 6
# Where the menu bar's titles are in the window, and how far apart a menu's entries are (the
# default theme and fonts of each toolkit).
MENU_BAR_HEIGHT, MENU_ITEM_HEIGHT = {"gtk3": (25, 27), "gtk4": (24, 43)}[harness.TOOLKIT]
APP_TITLE = (30, 12)
FILE_TITLE = (103, 12)
FULL_SCREEN = ["Right"] * 3 + ["Down"]  # View menu: Toggle Full Screen
ZOOM = ["Right"] * 4 + ["Down"] * 2  # Window menu: Minimize, Zoom


def probe_page(server: harness.ProbeServer, *, editor: bool = False) -> str:
    """A page that reports every key it sees ("keydown:<key>", with the selection at that
    moment) and every clipboard event; with ?prevent it consumes Ctrl+A; with ?busy=<ms> the
    key b keeps it busy for that long (0: for ever) and then reports "done"."""
    field = "<textarea id='editor'></textarea>" if editor else ""
    return (
        "<!doctype html><html><head><meta charset='utf-8'>" + server.report_script() +
        "</head><body><p id='text'>" + TEXT + "</p>" + field + """
<script>
const prevent = new URLSearchParams(location.search).has('prevent');
const busy = new URLSearchParams(location.search).get('busy');
document.addEventListener('keydown', e => {
  const data = {ctrl: e.ctrlKey, selection: String(getSelection()), prevented: false};
  if (prevent && e.ctrlKey && e.key === 'a') { e.preventDefault(); data.prevented = true; }
  if (e.key === 'f') document.documentElement.requestFullscreen();
  if (e.key === 'g') document.exitFullscreen();
  vaskReport('keydown:' + e.key, data);
  if (busy !== null && e.key === 'b') {
    const end = Number(busy) ? Date.now() + Number(busy) : Infinity;
    while (Date.now() < end) {}
    vaskReport('done', null);
  }
});
for (const type of ['copy', 'cut', 'paste'])
  document.addEventListener(type, () => vaskReport(type, String(getSelection())));
const editor = document.getElementById('editor');
if (editor) {
  editor.addEventListener('input', () => vaskReport('input', editor.value));
  editor.focus();
}
vaskReport('ready', document.activeElement ? document.activeElement.tagName : null);
</script></body></html>""")


# Dumps the accessible tree of the application with the given process id as JSON. Runs under a
# Python that has the GObject introspection bindings of the accessibility library.
ATSPI_DUMP = r"""
import json, sys
import gi
gi.require_version("Atspi", "2.0")
from gi.repository import Atspi
pid = int(sys.argv[1])
def node(acc, depth):
    states = acc.get_state_set()
    out = {"role": acc.get_role_name(), "name": acc.get_name(),
           "enabled": states.contains(Atspi.StateType.ENABLED),
           "sensitive": states.contains(Atspi.StateType.SENSITIVE),
           "showing": states.contains(Atspi.StateType.SHOWING), "children": []}
    if depth < 12 and out["role"] != "document web":
        for i in range(acc.get_child_count()):
            child = acc.get_child_at_index(i)
            if child is not None:
                out["children"].append(node(child, depth + 1))
    return out
desktop = Atspi.get_desktop(0)
for i in range(desktop.get_child_count()):
    app = desktop.get_child_at_index(i)
    if app is not None and app.get_process_id() == pid:
        print(json.dumps(node(app, 0)))
        break
"""


# A Python that reads the accessibility bus, when the bus itself can be started.
ATSPI_PYTHON = (harness.python_with_gi("Atspi", "2.0")
                if os.path.exists("/usr/share/dbus-1/services/org.a11y.Bus.service") else None)


def find_all(tree: dict, role: str) -> list[dict]:
    found = [tree] if tree["role"] == role else []
    for child in tree["children"]:
        found += find_all(child, role)
    return found


class MenuTestCase(harness.ClientTestCase):

    def start(self, query: str = "", *, editor: bool = False, **options):
        url = self.server.add("/app", probe_page(self.server, editor=editor)) + query
        earlier = sum(1 for report in list(self.server.reports) if report["name"] == "ready")
        client = self.start_client(url=url, **options)
        window = client.wait_window()
        self.ready = self.server.wait_for_report("ready", index=earlier)
        # Where the client draws its own decorations (GNOME), its title bar is above the menu
        # bar; the page is 1440 x 960 at start.
        self.title_bar = (window.client_area().height - 960 - MENU_BAR_HEIGHT
                          if self.display.client_side_decorations else 0)
        return client, window

    # --- the clipboard ------------------------------------------------------------------------

    def set_clipboard(self, text: str) -> None:
        self.display.set_clipboard(text)

    def clipboard(self) -> str | None:
        return self.display.clipboard()

    def wait_clipboard(self, expected: str) -> None:
        try:
            harness.poll(lambda: (self.clipboard() or "").strip() == expected, harness.scaled(10),
                         f"the clipboard to hold {expected!r}")
        except TimeoutError:
            self.fail(f"clipboard holds {self.clipboard()!r}, not {expected!r}")

    # --- the menu bar through the keyboard ----------------------------------------------------

    def choose(self, window: harness.Window, keys: list[str]) -> None:
        """Opens the menu bar with F10 and activates the item that `keys` lead to. F10 goes to
        the page first like every key; the rest go to the open menu, which holds the keyboard."""
        window.key("F10")
        harness.poll(self.display.popup_menus, harness.scaled(10), "the menu to open")
        self.display.key(*keys, "Return")
        harness.poll(lambda: not self.display.popup_menus(), harness.scaled(10),
                     "the menu to close")

    # --- the menu bar through the pointer ----------------------------------------------------

    def point(self, window: harness.Window, title: tuple[int, int], item: int) -> None:
        """Clicks a menu's title in the menu bar, then the item-th entry of its menu (entries,
        with their separators, are MENU_ITEM_HEIGHT apart below the bar)."""
        window.click(title[0], title[1] + self.title_bar)
        harness.poll(self.display.popup_menus, harness.scaled(10), "the menu to open")
        # As a user does: onto the entry, and a click once it shows it is under the pointer.
        area = window.client_area()
        x = area.x + title[0] - 10  # left of the entry's text
        y = area.y + self.title_bar + MENU_BAR_HEIGHT + int((item - 0.5) * MENU_ITEM_HEIGHT)
        # (A little left of the pointer: a compositor's screenshot shows the cursor.) Each
        # toolkit's theme lights an entry up in its own colour: the entry's look before the
        # pointer came is the menu's background, or the page's as white, before it is drawn.
        try:
            unlit = self.display.pixel(x - 4, y)
            self.display.pointer_move(x, y)
            harness.poll(lambda: self.display.pixel(x - 4, y) != unlit, harness.scaled(10),
                         "the menu entry under the pointer to light up")
        except unittest.SkipTest:
            self.display.key("Escape")  # a display without pixels: the next case needs no menu
            raise
        # Input pacing, not a wait: GTK takes a release within 0.5 s of a menu's opening for
        # the end of the click that opened it, and a person is never that quick.
        time.sleep(0.6)
        self.display.click(x, y)

    # --- the accessibility tree ---------------------------------------------------------------

    def accessible_tree(self, client: harness.Client, bus: harness.SessionBus,
                        ready=lambda tree: True) -> dict:
        if ATSPI_PYTHON is None:
            self.fail("no accessibility bus to read (at-spi2-core) or no Python with its "
                      "introspection bindings (python3-gi, gir1.2-atspi-2.0)")
        env = {"PATH": os.environ.get("PATH", ""), **self.display.env(), **self.dirs.env(),
               "DBUS_SESSION_BUS_ADDRESS": bus.address}

        def dump():
            done = subprocess.run([ATSPI_PYTHON, "-c", ATSPI_DUMP, str(client.pid)], env=env,
                                  capture_output=True, timeout=harness.scaled(30))
            if done.returncode != 0 or not done.stdout.strip():
                return None
            tree = json.loads(done.stdout)
            return tree if ready(tree) else None

        return harness.poll(dump, harness.scaled(30), "the client's accessible tree",
                            interval=0.3)


class EndingTest(MenuTestCase):

    @harness.known_failure_with("gtk4", "the entry under the pointer is not seen to light up",
                                server="wayland")
    def test_shortcuts_and_items_that_end_the_client_with_status_0(self):
        ways = {
            "Ctrl+W": lambda w: w.key("ctrl+w"),
            "Ctrl+Q": lambda w: w.key("ctrl+q"),
            "File > Close Window": lambda w: self.choose(w, CLOSE_WINDOW),
            "Quit VASK ops": lambda w: self.choose(w, QUIT),
            "File > Close Window with the pointer": lambda w: self.point(w, FILE_TITLE, 1),
            "Quit VASK ops with the pointer": lambda w: self.point(w, APP_TITLE, 3),
        }
        for name, act in ways.items():
            with self.subTest(name):
                client, window = self.start()
                act(window)
                self.assertEqual(client.wait_exit(), 0, client.stderr_text())


class WindowStateTest(MenuTestCase):

    def wait_state(self, window, present: set[str], absent: set[str] = frozenset()):
        def reached():
            state = window.net_wm_state()
            return present <= state and not absent & state

        harness.poll(reached, harness.scaled(10), f"window state with {present} without {absent}")

    def test_full_screen_by_key_menu_and_page(self):
        client, window = self.start()
        full = {"_NET_WM_STATE_FULLSCREEN"}
        window.key("F11")
        self.wait_state(window, full)
        screen = harness.Geometry(0, 0, *self.display.size)
        try:  # the state can come before the compositor shows the new frame
            harness.poll(lambda: window.client_area() == screen, harness.scaled(5),
                         "the window to fill the screen")
        except TimeoutError:
            pass  # the assertion says what it covers
        self.assertEqual(window.client_area(), screen)
        window.key("F11")
        self.wait_state(window, set(), full)
        self.choose(window, FULL_SCREEN)
        self.wait_state(window, full)
        window.key("F11")
        self.wait_state(window, set(), full)
        # The page's own full-screen API, entered from a key press (a user gesture) and left.
        window.key("f")
        self.server.wait_for_report("keydown:f")
        self.wait_state(window, full)
        window.key("g")
        self.server.wait_for_report("keydown:g")
        self.wait_state(window, set(), full)

    @harness.skip_on_wayland("sway has no maximised or minimised state for a floating window")
    def test_zoom_minimize_and_hide(self):
        client, window = self.start()
        maximised = {"_NET_WM_STATE_MAXIMIZED_VERT", "_NET_WM_STATE_MAXIMIZED_HORZ"}
        hidden = {"_NET_WM_STATE_HIDDEN"}
        self.choose(window, ZOOM)
        self.wait_state(window, maximised)
        self.choose(window, ZOOM)
        self.wait_state(window, set(), maximised)
        for shortcut in ("ctrl+m", "ctrl+h"):
            with self.subTest(shortcut):
                window.key(shortcut)
                self.wait_state(window, hidden)
                window.activate()
                self.wait_state(window, set(), hidden)


class EditTest(MenuTestCase):

    @harness.known_failure_with("gtk4", "Edit items chosen by key reach the page without effect",
                                server="wayland")
    def test_select_all_then_copy_from_the_menu_puts_the_page_text_on_the_clipboard(self):
        client, window = self.start()
        self.set_clipboard("sentinel")
        self.choose(window, SELECT_ALL)
        self.choose(window, COPY)
        self.wait_clipboard(TEXT)
        # F10 reached the page before it opened the menu.
        self.server.wait_for_report("keydown:F10")

    def test_a_page_that_consumes_ctrl_a_keeps_select_all_from_running(self):
        client, window = self.start("?prevent")
        window.key("ctrl+a")
        self.assertTrue(self.server.wait_for_report("keydown:a")["prevented"])
        # The next key arrives after anything Ctrl+A could have set off.
        window.key("F2")
        self.assertEqual(self.server.wait_for_report("keydown:F2")["selection"], "")
        # The page ignores Ctrl+W, so the menu's shortcut still closes the window.
        window.key("ctrl+w")
        self.assertFalse(self.server.wait_for_report("keydown:w")["prevented"])
        self.assertEqual(client.wait_exit(), 0, client.stderr_text())

    def test_ctrl_a_selects_the_page_when_the_page_does_not_consume_it(self):
        client, window = self.start()
        window.key("ctrl+a")
        self.assertFalse(self.server.wait_for_report("keydown:a")["prevented"])
        window.key("F2")
        self.assertEqual(self.server.wait_for_report("keydown:F2")["selection"].strip(), TEXT)

    @harness.known_failure_with("gtk4", "Edit items chosen by key reach the page without effect",
                                server="wayland")
    def test_copy_cut_and_paste_run_with_nothing_selected(self):
        client, window = self.start(editor=True)
        self.assertEqual(self.ready, "TEXTAREA")
        self.set_clipboard(PASTED)
        self.choose(window, COPY)
        self.assertEqual(self.server.wait_for_report("copy"), "")
        self.choose(window, CUT)
        self.assertEqual(self.server.wait_for_report("cut"), "")
        self.choose(window, PASTE)
        self.server.wait_for_report("paste")
        self.assertEqual(self.server.wait_for_report("input"), PASTED)


class UnresponsivePageTest(MenuTestCase):
    """The shell's shortcuts act once the engine reports the page unresponsive; the page still
    gets its keys when it answers again, and no shortcut acts twice."""

    FULL = "_NET_WM_STATE_FULLSCREEN"

    def test_shortcuts_act_while_the_page_loops_for_ever(self):
        ways = {
            "Ctrl+W": ("ctrl+w", "exit"),
            "Ctrl+Q": ("ctrl+q", "exit"),
            "F11": ("F11", "full screen"),
        }
        for name, (key, effect) in ways.items():
            with self.subTest(name):
                client, window = self.start("?busy=0")
                # The page takes b first and never answers; the shortcut waits behind it.
                window.key("b")
                window.key(key)
                if effect == "exit":
                    self.assertEqual(client.wait_exit(timeout=20), 0, client.stderr_text())
                else:
                    harness.poll(lambda: self.FULL in window.net_wm_state(),
                                 harness.scaled(20), "full screen")
                    client.stop()

    def test_a_key_sent_before_the_page_stalls_acts_once_and_the_page_gets_its_keys(self):
        client, window = self.start("?busy=10000")
        window.key("b")
        window.key("F11")  # sent to the page, which does not answer it for 10 s
        harness.poll(lambda: self.FULL in window.net_wm_state(), harness.scaled(15),
                     "full screen while the page is busy")
        window.key("F11")  # the page is known to be unresponsive: acts at once
        harness.poll(lambda: self.FULL not in window.net_wm_state(), harness.scaled(5),
                     "the window to leave full screen while the page is busy")
        window.key("x")
        self.assertNotIn("done", [r["name"] for r in list(self.server.reports)],
                         "the page was no longer busy: the test shows nothing")
        self.server.wait_for_report("done", timeout=20)
        # The page gets the keys it was sent, in order, once it answers again.
        self.server.wait_for_report("keydown:x")
        seen = [r["name"] for r in list(self.server.reports) if r["name"].startswith("keydown:")]
        self.assertEqual(seen, ["keydown:b", "keydown:F11", "keydown:x"])
        # The first F11 came back from the page unhandled; the shell had acted on it already.
        with self.assertRaises(TimeoutError, msg="F11 acted a second time"):
            harness.poll(lambda: self.FULL in window.net_wm_state(), harness.scaled(2),
                         "a second toggle")


class BusyPageEditingTest(MenuTestCase):
    """An editing shortcut the page was sent acts once when the page stalls before answering
    it: the engine edits with the key itself when the page runs again, so the shell does not."""

    def inputs(self) -> list[str]:
        return [r["data"] for r in list(self.server.reports) if r["name"] == "input"]

    def count(self, name: str) -> int:
        return sum(1 for r in list(self.server.reports) if r["name"] == name)

    def paste_ready(self, window: harness.Window) -> None:
        """Copies PASTE from the page's editor and empties it again. The client owns the
        clipboard then: a selection set by another program reaches a Wayland client only when
        it next takes the keyboard focus."""
        window.type_text("PASTE")
        harness.poll(lambda: self.inputs()[-1:] == ["PASTE"], harness.scaled(10), "PASTE typed")
        copies = self.count("copy")
        window.key("ctrl+a", "ctrl+c")
        self.server.wait_for_report("copy", index=copies)
        window.key("BackSpace")
        harness.poll(lambda: self.inputs()[-1] == "", harness.scaled(10), "an empty editor")

    def test_paste_pressed_just_before_the_page_stalls_pastes_once(self):
        client, window = self.start("?busy=6000", editor=True)
        self.paste_ready(window)
        window.key("b", "ctrl+v")  # the page stalls on b; Ctrl+V waits behind it
        self.server.wait_for_report("done", timeout=30)
        # A key after the stall: everything before it has been answered.
        window.key("F2")
        self.server.wait_for_report("keydown:F2")
        self.assertEqual(self.inputs()[-1], "bPASTE")


FIND_TEXT = "alpha beta alpha gamma alpha"  # alpha at 0, 11 and 23


def find_page(server: harness.ProbeServer) -> str:
    """Reports where the selection starts in the text ("selection"), and every key it sees;
    with ?own it keeps Ctrl+F for a find of its own."""
    return ("<!doctype html><html><head><meta charset='utf-8'>" + server.report_script() +
            "</head><body><p id='text'>" + FIND_TEXT + """</p><script>
const own = new URLSearchParams(location.search).has('own');
document.addEventListener('keydown', e => {
  if (own && e.ctrlKey && e.key === 'f') e.preventDefault();
  vaskReport('keydown:' + e.key, {prevented: e.defaultPrevented});
});
document.addEventListener('selectionchange', () => {
  const s = getSelection();
  if (!s.isCollapsed) vaskReport('selection', Math.min(s.anchorOffset, s.focusOffset));
});
addEventListener('blur', () => vaskReport('blur', null));
vaskReport('ready', null);
</script></body></html>""")


class FindBarTest(MenuTestCase):
    """Ctrl+F opens the find bar when the page does not keep the key; Enter, Shift+Enter, F3
    and Shift+F3 step through the matches, wrapping around; Escape closes the bar and the page
    has the keys again."""

    def start_find(self, query: str = "", **options):
        url = self.server.add("/find", find_page(self.server)) + query
        client = self.start_client(url=url, **options)
        window = client.wait_window()
        self.server.wait_for_report("ready")
        return client, window

    def selections(self) -> list[int]:
        return [r["data"] for r in list(self.server.reports) if r["name"] == "selection"]

    def test_find_steps_through_the_matches(self):
        bus = harness.SessionBus(self.dirs)
        bus.start()
        self.addCleanup(bus.stop)
        client, window = self.start_find(bus=bus)
        window.key("ctrl+f")
        self.assertFalse(self.server.wait_for_report("keydown:f")["prevented"])
        # The bar opens once the page has let the key go; the page loses the focus to it.
        self.server.wait_for_report("blur")
        self.display.type_text("alpha")  # into the find bar
        harness.poll(lambda: self.selections()[-1:] == [0], harness.scaled(10), "the first match")
        steps = [("Return", 11), ("shift+Return", 0), ("F3", 11), ("F3", 23), ("F3", 0),
                 ("shift+F3", 23), ("ctrl+f", 23), ("Return", 0)]
        for key, start in steps:
            with self.subTest(key=key):
                self.display.key(key)
                harness.poll(lambda: self.selections()[-1:] == [start], harness.scaled(10),
                             f"the match at {start}")
        self.assertNotIn("keydown:a", [r["name"] for r in list(self.server.reports)],
                         "the text to find reached the page")
        # The bar says where the find stands, in the user's language.
        where = "1 von 3 Treffern" if harness.LOCALE.startswith("de") else "1 of 3 matches"
        self.accessible_tree(client, bus, lambda tree: any(
            label["name"] == where for label in find_all(tree, "label")))
        self.display.key("Escape")
        window.key("x")
        self.server.wait_for_report("keydown:x")

    def test_a_page_with_a_find_of_its_own_keeps_ctrl_f(self):
        client, window = self.start_find("?own")
        window.key("ctrl+f")
        self.assertTrue(self.server.wait_for_report("keydown:f")["prevented"])
        window.key("q")  # to the page: no find bar has the focus
        self.server.wait_for_report("keydown:q")


class FullScreenMenuTest(MenuTestCase):
    """In full screen the page has the whole screen; the menu bar lies over its top edge on F10
    or while the pointer is at the top edge, and goes away again."""

    RED = (255, 0, 0)

    @harness.known_failure_with("gtk4", "Escape leaves the full-screen menu open",
                                server="wayland")
    def test_f10_and_the_top_edge_show_the_menu_bar_over_the_page(self):
        url = self.server.add("/red", "<!doctype html><html><head>" + self.server.report_script() +
                              "</head><body style='margin:0;background:#f00'><script>"
                              "addEventListener('resize', () => vaskReport('resize', "
                              "[innerWidth, innerHeight]));vaskReport('ready', null);"
                              "</script></body></html>")
        client = self.start_client(url=url)
        window = client.wait_window()
        self.server.wait_for_report("ready")
        screen_w, screen_h = self.display.size
        top_right = (screen_w - 20, 5)  # under the bar, right of its titles

        def resizes():
            return [r["data"] for r in list(self.server.reports) if r["name"] == "resize"]

        def bar_shown(shown: bool, what: str):
            harness.poll(lambda: (self.display.pixel(*top_right) != self.RED) == shown,
                         harness.scaled(10), what)

        window.key("F11")
        harness.poll(lambda: resizes() and resizes()[-1] == [screen_w, screen_h],
                     harness.scaled(10), "the page to fill the screen")
        bar_shown(False, "the page to show at the top edge")

        window.key("F10")
        harness.poll(self.display.popup_menus, harness.scaled(10), "F10 to open the first menu")
        bar_shown(True, "the menu bar over the page")
        self.display.key("Escape")
        harness.poll(lambda: not self.display.popup_menus(), harness.scaled(10),
                     "the menu to close")
        bar_shown(False, "the menu bar to go away with its menu")

        self.display.pointer_move(screen_w // 2, 0)
        bar_shown(True, "the menu bar under the pointer at the top edge")
        self.display.click(30, 8)  # the application menu's title
        harness.poll(self.display.popup_menus, harness.scaled(10), "a click to open a menu")
        self.display.key("Escape")
        harness.poll(lambda: not self.display.popup_menus(), harness.scaled(10),
                     "the menu to close")
        self.display.pointer_move(screen_w // 2, screen_h // 2)
        bar_shown(False, "the menu bar to go away when the pointer leaves it")
        # The bar lay over the page: the page kept the whole screen throughout.
        self.assertEqual(resizes()[-1], [screen_w, screen_h])

        window.key("F11")
        harness.poll(lambda: resizes()[-1] == [1440, 960], harness.scaled(10),
                     "the page back at 1440 x 960 under the window's menu bar")
        self.assertIsNone(client.returncode)
        # The menus opened without a word from the toolkit.
        self.assertEqual([line for line in client.stderr_text().splitlines() if "Gtk-" in line],
                         [])


class AboutShortcutsTest(MenuTestCase):

    def open_about(self, client: harness.Client, window: harness.Window) -> harness.Window:
        self.choose(window, ABOUT)
        # The dialog's title is the toolkit's, in the user's language: it is the other window.
        about = harness.poll(lambda: next((w for w in client.windows() if w != window), None),
                             harness.scaled(10), "the About dialog")
        harness.poll(lambda: self.display.active_window() == about, harness.scaled(10),
                     "the About dialog to have the focus")
        return about

    def test_ctrl_w_closes_about_and_ctrl_q_quits_from_it(self):
        client, window = self.start()
        # Escape is the dialog's own key; Ctrl+W is the menu's, as in the main window.
        for key in ("Escape", "ctrl+w"):
            with self.subTest(key):
                about = self.open_about(client, window)
                self.display.key(key)
                harness.poll(lambda: about not in self.display.managed_windows(),
                             harness.scaled(10), f"{key} to close the About dialog")
                self.assertIsNone(client.returncode)
                self.assertEqual(client.windows(), [window])
        self.open_about(client, window)
        self.display.key("ctrl+q")
        self.assertEqual(client.wait_exit(), 0, client.stderr_text())


class HelpMenuTest(MenuTestCase):

    @harness.known_failure_with("gtk4", "the menu bar opens an empty popover for Help")
    def test_the_empty_help_menu_opens_no_popup(self):
        if self.display.server == "wayland":
            # The compositor lists no popups: an open menu is seen by its highlighted title,
            # which Help shows too, so an empty popup cannot be told apart from none.
            self.skipTest("popups are not visible as windows on Wayland")
        client, window = self.start()
        window.key("F10")
        first = harness.poll(self.display.popup_menus, harness.scaled(10), "the menu to open")
        # Left from the application menu wraps round to Help, the last title of the bar.
        self.display.key("Left")
        harness.poll(lambda: not set(first) & set(self.display.popup_menus()),
                     harness.scaled(10), "the application menu to close")
        with self.assertRaises(TimeoutError, msg="Help opened a popup"):
            harness.poll(self.display.popup_menus, harness.scaled(1), "a popup for Help")
        # The bar is still open on Help: one more step left opens the Window menu.
        self.display.key("Left")
        harness.poll(self.display.popup_menus, harness.scaled(10), "the Window menu to open")
        self.display.key("Escape")
        self.assertIsNone(client.returncode)


class AccessibleMenuTest(MenuTestCase):
    """What the menu bar and the About dialog show, read through the accessibility bus."""

    def start_on_bus(self, **options):
        bus = harness.SessionBus(self.dirs)
        bus.start()
        self.addCleanup(bus.stop)
        client, window = self.start(bus=bus, **options)
        return client, window, bus

    @harness.known_failure_with("gtk4", "a closed menu's items are not in the accessible tree")
    def test_menu_bar_titles_items_and_enabled_state(self):
        client, window, bus = self.start_on_bus()
        tree = self.accessible_tree(client, bus, lambda t: bool(find_all(t, "menu bar")))
        bar = find_all(tree, "menu bar")[0]
        menus = {m["name"]: m for m in bar["children"]}
        self.assertEqual([m["name"] for m in bar["children"]],
                         ["VASK ops", "File", "Edit", "View", "Window", "Help"])

        def items(title):
            return [(c["name"] if c["role"] != "separator" else "--")
                    for c in menus[title]["children"]]

        self.assertEqual(items("VASK ops"),
                         ["About VASK ops", "--", "Hide VASK ops", "--", "Quit VASK ops"])
        self.assertEqual(items("File"), ["Close Window"])
        self.assertEqual(items("Edit"),
                         ["Undo", "Redo", "--", "Cut", "Copy", "Paste", "Select All"])
        self.assertEqual(items("View"), ["Toggle Full Screen"])
        self.assertEqual(items("Window"), ["Minimize", "Zoom", "--", "Close Window"])
        self.assertEqual(items("Help"), [])
        # Nothing is selected in the page, and every item is enabled all the same.
        for menu in bar["children"]:
            self.assertTrue(menu["sensitive"], menu["name"])
            for item in menu["children"]:
                if item["role"] != "separator":
                    self.assertTrue(item["enabled"] and item["sensitive"], item["name"])

    @harness.known_failure_with("gtk4", "the accessible root is named after the program name, "
                                "the identifier")
    def test_application_and_progress_line_are_named(self):
        client, window, bus = self.start_on_bus()
        tree = self.accessible_tree(client, bus, lambda t: bool(find_all(t, "progress bar")))
        self.assertEqual(tree["name"], "VASK ops")  # not the identifier
        line = ("Ladefortschritt der Seite" if harness.LOCALE.startswith("de_")
                else "Page loading progress")
        self.assertEqual([bar["name"] for bar in find_all(tree, "progress bar")], [line])

    @harness.known_failure_with("gtk4", "the About panel's labels never have the SHOWING state")
    def test_about_dialog_shows_name_and_version_and_no_copyright(self):
        client, window, bus = self.start_on_bus()
        self.choose(window, ABOUT)
        # The dialog's title is the toolkit's, in the user's language: it is the other window.
        harness.poll(lambda: [w for w in client.windows() if w != window], harness.scaled(10),
                     "the About dialog")

        def dialog(tree):
            # The application's other window (GTK 3 names its role "dialog", GTK 4 "frame").
            found = [w for w in tree["children"] if not find_all(w, "menu bar")]
            # Once drawn: the toolkit can list its widgets before it shows them.
            return next((w for w in found if any(label["showing"]
                                                 for label in find_all(w, "label"))), None)

        about = dialog(self.accessible_tree(client, bus, dialog))
        shown = [label["name"] for label in find_all(about, "label") if label["showing"]]
        self.assertEqual(shown, ["VASK ops", "0.1.0"])
        # The logo: an "icon" to GTK 3, an "image" to GTK 4.
        self.assertTrue(any(logo["showing"]
                            for logo in find_all(about, "icon") + find_all(about, "image")))


if __name__ == "__main__":
    harness.main()
