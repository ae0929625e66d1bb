# SPDX-License-Identifier: MIT
"""The measured programs: the client and the two peers a user would open instead, how each is
started on a given display server, and which of its processes hold web content."""

from __future__ import annotations

import os
import shutil
from dataclasses import dataclass
from pathlib import Path

from harness import proctree
from harness.session import RunDirs

MINIBROWSER = Path("/usr/lib/x86_64-linux-gnu/webkit2gtk-4.1/MiniBrowser")
WINDOW = (1440, 960)  # the client's content size; the peers get the same
WEBKIT_CONTENT = "WebKitWebProces"  # the web process's name, cut to the kernel's 15 characters


@dataclass
class Program:
    key: str
    title: str
    installed: bool
    why_missing: str = ""

    def command(self, url: str, dirs: RunDirs, display: str) -> tuple[list[str], dict[str, str]]:
        """argv and extra environment; display is the display server's kind (x11, wayland)."""
        raise NotImplementedError

    def role(self, pid: int) -> str:
        return proctree.process_name(pid)

    def holds_content(self, pid: int) -> bool:
        return proctree.process_name(pid) == WEBKIT_CONTENT

    def sandbox_off_by_flag(self) -> str | None:
        """Why this program's content processes run unsandboxed by the bench's own choice."""
        return None


class Client(Program):
    def __init__(self, path: Path, webkit_env: dict[str, str]):
        super().__init__("client", "client", path.is_file(), f"{path} not built")
        self.path = path
        self.webkit_env = webkit_env

    def command(self, url, dirs, display):
        return [str(self.path)], {"VASK_OPS_APP_URL": url, **self.webkit_env}


class MiniBrowser(Program):
    def __init__(self, webkit_env: dict[str, str]):
        super().__init__("minibrowser", "MiniBrowser", MINIBROWSER.is_file(),
                         "libwebkit2gtk-4.1-0 ships no MiniBrowser here")
        self.webkit_env = webkit_env

    def command(self, url, dirs, display):
        # As it ships: its own window size (it ignores --geometry) and its own sandbox choice.
        return [str(MINIBROWSER), url], self.webkit_env


class Chromium(Program):
    def __init__(self):
        path = shutil.which("chromium")
        super().__init__("chromium", "Chromium app", path is not None,
                         "chromium not installed (tools/install-deps.sh --bench)")
        self.path = path or "chromium"

    def command(self, url, dirs, display):
        argv = [self.path, f"--user-data-dir={dirs.root / 'chromium'}", f"--app={url}",
                f"--window-size={WINDOW[0]},{WINDOW[1]}", "--disable-gpu", "--no-first-run",
                "--disable-background-networking", "--disable-component-update",
                "--disable-sync", f"--ozone-platform={display}"]
        if self.sandbox_off_by_flag():
            argv.append("--no-sandbox")
        return argv, {}

    def sandbox_off_by_flag(self):
        # Chromium refuses to start as root with its sandbox on.
        return "off (root)" if os.geteuid() == 0 else None

    def role(self, pid):
        try:
            with open(f"/proc/{pid}/cmdline", "rb") as f:
                args = f.read().split(b"\0")
        except OSError:
            return "?"
        name = proctree.process_name(pid)
        # Chromium rewrites its command line into one space-separated string.
        for arg in b" ".join(args).split():
            if arg.startswith(b"--type="):
                return f"{name} {arg[7:].decode()}"
        return name if name != "chromium" else "chromium browser"

    def holds_content(self, pid):
        return self.role(pid).endswith(" renderer")


def _namespace(pid: int, kind: str) -> str | None:
    try:
        return os.readlink(f"/proc/{pid}/ns/{kind}")
    except OSError:
        return None


def _seccomp_filtered(pid: int) -> bool:
    try:
        with open(f"/proc/{pid}/status") as f:
            return any(line.split() == ["Seccomp:", "2"] for line in f)
    except OSError:
        return False


def content_sandboxed(program: Program, pids: set[int]) -> bool | None:
    """Whether every content process of the tree is confined (a system-call filter, or a mount
    namespace of its own, as bubblewrap and Chromium's sandbox give); None when none is seen."""
    mine = _namespace(os.getpid(), "mnt")
    content = [pid for pid in pids if program.holds_content(pid)]
    if not content:
        return None
    return all(_seccomp_filtered(pid) or _namespace(pid, "mnt") not in (None, mine)
               for pid in content)
