# SPDX-License-Identifier: MIT
"""Checks of an installed package that a desktop and a launcher rely on (run by check-package.sh).

Usage:
  check_package.py files <root> <identifier> <version>
      The desktop entry, AppStream metainfo and hicolor icons under <root> (/ once installed):
      named after the identifier, consistent with each other, icons of the sizes their
      directories promise, the release of <version>.
  check_package.py launch <desktop entry> <screenshot directory> <user directory>
      Starts the entry with gtk-launch (by its id, as a desktop does) on a private Xvfb display
      with openbox, a fresh HOME and XDG tree under <user directory> (kept for the caller to
      inspect) and an unreachable session bus, against a loopback page; waits for the window
      and for the page to run, checks the window's WM_CLASS against StartupWMClass, takes the
      screenshots the metainfo names (main-window.png, about.png: the window and the About
      panel, each with its frame), closes the window through the window manager and expects
      status 0.

Exits 0 when every check held, 1 with the reason otherwise, 2 on a usage error.
"""

from __future__ import annotations

import ctypes
import os
import shlex
import signal
import shutil
import struct
import subprocess
import sys
import tempfile
import time
import xml.etree.ElementTree as ElementTree
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent.parent / "app" / "tests" / "e2e"))
import harness  # noqa: E402


class CheckFailed(Exception):
    pass


def desktop_entry(path: Path) -> dict[str, str]:
    """The keys of the [Desktop Entry] group (locale variants kept as their own keys)."""
    entries: dict[str, str] = {}
    group = None
    for line in path.read_text(encoding="utf-8").splitlines():
        line = line.strip()
        if not line or line.startswith("#"):
            continue
        if line.startswith("[") and line.endswith("]"):
            group = line[1:-1]
            continue
        if group == "Desktop Entry" and "=" in line:
            key, value = line.split("=", 1)
            entries[key.strip()] = value.strip()
    return entries


def launcher_program(entry: dict[str, str], root: Path = Path("/")) -> str:
    """The program Exec starts, looked up through PATH under root as a launcher looks it up."""
    exec_line = entry.get("Exec")
    if not exec_line:
        raise CheckFailed("the desktop entry has no Exec key")
    argv = shlex.split(exec_line)
    if len(argv) != 1:
        raise CheckFailed(f"Exec should name the program without arguments, not {exec_line!r}")
    name = argv[0]
    if "/" in name:
        candidates = [root / name.lstrip("/")]
    else:
        path = os.environ.get("PATH") or os.defpath
        candidates = [root / d.lstrip("/") / name for d in path.split(os.pathsep) if d]
    for candidate in candidates:
        if candidate.is_file() and os.access(candidate, os.X_OK):
            return str(candidate)
    raise CheckFailed(f"Exec names {name!r}, which is not an installed program under {root}")


ICON_SIZES = (16, 24, 32, 48, 64, 128, 256, 512)


def png_size(path: Path) -> tuple[int, int]:
    head = path.read_bytes()[:24]
    if len(head) < 24 or head[:8] != b"\x89PNG\r\n\x1a\n" or head[12:16] != b"IHDR":
        raise CheckFailed(f"{path} is not a PNG file")
    return struct.unpack(">II", head[16:24])


def check_files(root: Path, identifier: str, version: str) -> None:
    share = root / "usr" / "share"
    entry_path = share / "applications" / f"{identifier}.desktop"
    metainfo_path = share / "metainfo" / f"{identifier}.metainfo.xml"
    for path in (entry_path, metainfo_path):
        if not path.is_file():
            raise CheckFailed(f"{path} is missing")

    entry = desktop_entry(entry_path)
    if entry.get("Icon") != identifier:
        raise CheckFailed(f"Icon is {entry.get('Icon')!r}, expected {identifier!r}")
    for key in ("Name", "Comment", "Comment[de]", "StartupWMClass", "Categories"):
        if not entry.get(key):
            raise CheckFailed(f"the desktop entry has no {key}")
    launcher_program(entry, root)

    component = ElementTree.parse(metainfo_path).getroot()
    found = {
        "component type": component.get("type"),
        "id": component.findtext("id"),
        "launchable": component.findtext("launchable[@type='desktop-id']"),
        "release": [r.get("version") for r in component.iterfind("releases/release")][:1],
    }
    expected = {"component type": "desktop-application", "id": identifier,
                "launchable": f"{identifier}.desktop", "release": [version]}
    if found != expected:
        raise CheckFailed(f"metainfo says {found}, expected {expected}")
    # What a software centre shows beyond the name: each must be there and not empty.
    for what in ("project_license", "url[@type='homepage']", "url[@type='bugtracker']",
                 "developer/name", "screenshots/screenshot[@type='default']/image",
                 "releases/release[1]/description/ul/li"):
        if not (component.findtext(what) or "").strip():
            raise CheckFailed(f"metainfo has no {what}")
    manual = share / "man" / "man1"
    if not any(manual.glob("vask-ops-desktop.1*")):
        raise CheckFailed(f"{manual} has no vask-ops-desktop.1")

    icons = share / "icons" / "hicolor"
    for size in ICON_SIZES:
        path = icons / f"{size}x{size}" / "apps" / f"{identifier}.png"
        if not path.is_file():
            raise CheckFailed(f"{path} is missing")
        if png_size(path) != (size, size):
            raise CheckFailed(f"{path} is {png_size(path)} pixels, expected {size} x {size}")
    svg = icons / "scalable" / "apps" / f"{identifier}.svg"
    if not svg.is_file() or ElementTree.parse(svg).getroot().tag != "{http://www.w3.org/2000/svg}svg":
        raise CheckFailed(f"{svg} is missing or not an SVG image")
    print(f"check: desktop entry, metainfo and {len(ICON_SIZES)} + 1 icons of {identifier} in order")


def keep_evidence(display: harness.Display, client: "LaunchedClient") -> None:
    """A screenshot and the client's output, under VASK_E2E_ARTIFACTS (else the temp dir)."""
    target = Path(os.environ.get("VASK_E2E_ARTIFACTS") or tempfile.gettempdir())
    target = target / "installed-package"
    try:
        target.mkdir(parents=True, exist_ok=True)
        display.screenshot(target / "screen.png")
        for path in (client.stdout_path, client.stderr_path):
            if path.exists():
                shutil.copy(path, target / path.name)
        print(f"check: evidence kept in {target}", file=sys.stderr)
    except (OSError, harness.HarnessError, subprocess.TimeoutExpired) as error:
        print(f"check: no evidence kept: {error}", file=sys.stderr)


# What the window shows for its screenshot: the installation's hosted application is not
# reachable from here, so a plain page in the start page's colours stands in for it.
SCREENSHOT_PAGE = """<!doctype html><html lang="en"><head><meta charset="utf-8">
<title>VASK ops</title>{report}</head>
<body style="font-family:system-ui,sans-serif;background:#f6f8f6;color:#173b2d;padding:3rem">
<h1>VASK ops</h1>
<p>The hosted VASK ops application of your installation is shown here.</p>
<script>requestAnimationFrame(() => requestAnimationFrame(
  () => vaskReport("installed-client", location.href)));</script>
</body></html>"""

# Keys after F10 (which opens the application menu) that choose About.
ABOUT_KEYS = ("Down", "Return")


def screenshot(display: harness.Display, window: harness.Window, path: Path) -> None:
    """The window with its frame, as a user sees it."""
    frame = window.frame()
    display.run("import", "-window", "root", "-crop",
                f"{frame.width}x{frame.height}+{frame.x}+{frame.y}", "+repage", str(path),
                timeout=60)
    if png_size(path) != (frame.width, frame.height):
        raise CheckFailed(f"{path} is {png_size(path)} pixels, the window {frame}")
    print(f"check: screenshot {path} ({frame.width} x {frame.height})")


PR_SET_CHILD_SUBREAPER = 36


class LaunchedClient:
    """The client as a desktop starts it: gtk-launch reads the installed entry by its id from
    XDG_DATA_DIRS, starts what Exec names and ends. This process is the child subreaper, so the
    client becomes its child when gtk-launch ends and its exit status can be read."""

    def __init__(self, display: harness.Display, dirs: harness.UserDirs, desktop_id: str,
                 url: str, logdir: Path):
        libc = ctypes.CDLL(None, use_errno=True)
        if libc.prctl(PR_SET_CHILD_SUBREAPER, 1, 0, 0, 0) != 0:
            raise CheckFailed(f"cannot become a child subreaper: {os.strerror(ctypes.get_errno())}")
        self.display = display
        self.stdout_path = logdir / "installed-client.stdout"
        self.stderr_path = logdir / "installed-client.stderr"
        env = {"PATH": os.environ.get("PATH", "/usr/bin:/bin"), "LANG": "C.UTF-8",
               "XDG_DATA_DIRS": "/usr/local/share:/usr/share",
               **display.env(), **dirs.env(),
               "DBUS_SESSION_BUS_ADDRESS": dirs.unreachable_bus(), harness.URL_VARIABLE: url}
        if harness.SANDBOX_UNAVAILABLE is not None:
            env[harness.SANDBOX_OFF_VARIABLE] = "1"
        with open(self.stdout_path, "wb") as out, open(self.stderr_path, "wb") as err:
            launch = subprocess.run([harness._require("gtk-launch"), desktop_id], env=env,
                                    stdin=subprocess.DEVNULL, stdout=out, stderr=err,
                                    start_new_session=True, timeout=harness.scaled(60))
        if launch.returncode != 0:
            raise CheckFailed(f"gtk-launch {desktop_id} ended with status {launch.returncode}: "
                              f"{self.stderr_text()!r}")
        self.pid: int | None = None

    def stderr_text(self) -> str:
        return self.stderr_path.read_bytes().decode(errors="replace")

    def wait_window(self, program: str, timeout: float) -> harness.Window:
        """The first viewable, framed window of a process that runs program."""
        target = os.path.realpath(program)

        def find():
            for window in self.display.managed_windows():
                try:
                    pid = window.pid()
                    if (pid is not None and os.path.realpath(f"/proc/{pid}/exe") == target
                            and window.is_viewable() and window.frame_extents() is not None):
                        self.pid = pid
                        return window
                except (OSError, harness.HarnessError):
                    continue
            return None

        return harness.poll(find, harness.scaled(timeout), f"a window of {program}")

    def wait_exit(self, timeout: float) -> int:
        assert self.pid is not None
        deadline = time.monotonic() + harness.scaled(timeout)
        while True:
            pid, status = os.waitpid(self.pid, os.WNOHANG)
            if pid == self.pid:
                self.pid = None
                return os.waitstatus_to_exitcode(status)
            if time.monotonic() > deadline:
                raise AssertionError(f"the client still runs {harness.scaled(timeout):.1f} s "
                                     f"after its window closed")
            time.sleep(0.05)

    def stop(self) -> None:
        if self.pid is None:
            return
        try:
            os.killpg(os.getpgid(self.pid), signal.SIGKILL)
            os.waitpid(self.pid, 0)
        except (ProcessLookupError, ChildProcessError):
            pass
        self.pid = None


def check_launch(entry_path: Path, shots: Path, root: Path) -> None:
    entry = desktop_entry(entry_path)
    program = launcher_program(entry)
    wm_class = entry.get("StartupWMClass")
    if not wm_class:
        raise CheckFailed("the desktop entry has no StartupWMClass key")
    desktop_id = entry_path.name
    print(f"check: gtk-launch {desktop_id} (Exec: {program})")

    logs = Path(tempfile.mkdtemp(prefix="vask-package-"))
    try:
        with harness.Display() as display, harness.ProbeServer() as server:
            dirs = harness.UserDirs(root)
            page = server.add("/", SCREENSHOT_PAGE.format(report=server.report_script()))
            client = LaunchedClient(display, dirs, desktop_id, page, logs)
            try:
                window = client.wait_window(program, timeout=60)
                seen = window.wm_class()
                # Launchers match StartupWMClass against the instance exactly, some against
                # the class without regard to case (GDK capitalises the class's first letter).
                if (seen is None or seen[0] != wm_class
                        or seen[1].casefold() != wm_class.casefold()):
                    raise CheckFailed(f"WM_CLASS is {seen!r}; StartupWMClass is {wm_class!r}")
                print(f"check: window {window!r} WM_CLASS {seen!r} matches StartupWMClass")
                reported = server.wait_for_report("installed-client", timeout=60)
                if reported != page:
                    raise CheckFailed(f"the page reported {reported!r}, expected {page!r}")
                print(f"check: the client loaded and ran {page}")
                shots.mkdir(parents=True, exist_ok=True)
                screenshot(display, window, shots / "main-window.png")
                window.key("F10")
                harness.poll(display.popup_menus, harness.scaled(10), "the menu to open")
                display.key(*ABOUT_KEYS)
                about = display.wait_window(lambda w: w.net_wm_name() == "About VASK ops",
                                            harness.scaled(10), "the About panel")
                screenshot(display, about, shots / "about.png")
                about.close()
                harness.poll(lambda: about.id not in {w.id for w in display.managed_windows()},
                             harness.scaled(10), "the About panel to close")
                window.close()
                status = client.wait_exit(30)
                if status != 0:
                    raise CheckFailed(f"closing the window ended the client with status {status}; "
                                      f"stderr: {client.stderr_text()!r}")
                print("check: closing the window ended the client with status 0")
            except (AssertionError, TimeoutError, harness.HarnessError) as error:
                keep_evidence(display, client)
                stderr = client.stderr_text()
                detail = "" if not stderr or repr(stderr) in str(error) else f"; stderr: {stderr!r}"
                raise CheckFailed(f"{error}{detail}") from error
            except CheckFailed:
                keep_evidence(display, client)
                raise
            finally:
                client.stop()
    finally:
        shutil.rmtree(logs, ignore_errors=True)


def main() -> int:
    args = sys.argv[1:]
    try:
        if len(args) == 4 and args[0] == "files":
            check_files(Path(args[1]), args[2], args[3])
        elif len(args) == 4 and args[0] == "launch":
            check_launch(Path(args[1]), Path(args[2]), Path(args[3]))
        else:
            print(__doc__.split("\n\n", 1)[1].split("\n\n")[0], file=sys.stderr)
            return 2
    except CheckFailed as failure:
        print(f"check: FAILED: {failure}", file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
