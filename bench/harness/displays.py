# SPDX-License-Identifier: MIT
"""The display servers the bench can measure on, by name. Each is the end-to-end harness's own
display, so the bench and the tests see the same desktop; a kind the harness does not offer is
reported as open with the reason, not measured.

The harness's Wayland display is a headless sway, which does not run as root: under root the
bench measures the Wayland rows in a second bench process run as the harness's unprivileged
test user (see bench/run), and merges what it measured."""

from __future__ import annotations

import importlib.util
import os
import sys
from pathlib import Path

from harness import session

KINDS = ("x11", "wayland")
INPUT_HELPER = "vask-wl-input"  # the Wayland display's input helper, built with the tests


class _Adapter:
    """A harness display with what the bench needs: start and stop that raise BenchError, the
    environment for a client with its own directories, the pids of the processes that serve
    the display (left out of the measured trees) and a label for the table."""

    def __init__(self, kind: str, label: str, display):
        self.kind = kind
        self.label = label
        self._display = display

    def start(self) -> None:
        try:
            self._display.start()
        except session.HarnessError as error:
            raise session.BenchError(f"{self.kind} display: {error}") from error

    def stop(self) -> None:
        self._display.stop()

    def env(self, dirs: session.RunDirs) -> dict[str, str]:
        client_env = getattr(self._display, "client_env", None)
        return client_env(dirs) if callable(client_env) else self._display.env()

    def pids(self) -> set[int]:
        own = getattr(self._display, "pids", None)
        if callable(own):
            return set(own())
        # Every process the display object started.
        return {value.pid for value in vars(self._display).values()
                if isinstance(value, session.subprocess.Popen) and value.poll() is None}

    @property
    def name(self) -> str:
        return getattr(self._display, "name", None) or "?"


def _wayland_module():
    """The harness's Wayland display module, or None where the harness has none."""
    path = session.E2E_DIR / "wayland_display.py"
    if not path.is_file():
        return None
    found = importlib.util.spec_from_file_location("vask_e2e_wayland_display", path)
    module = importlib.util.module_from_spec(found)
    # It imports the harness as "harness", the name of this package: it gets the harness.
    ours = sys.modules.get("harness")
    sys.modules["harness"] = session.e2e
    try:
        found.loader.exec_module(module)
    finally:
        sys.modules["harness"] = ours
    return module if hasattr(module, "WaylandDisplay") else None


def input_helper(build_dir: Path) -> Path | None:
    env = os.environ.get(getattr(_wayland_module(), "INPUT_HELPER_VARIABLE", ""), "")
    if env and os.access(env, os.X_OK):
        return Path(env)
    found = sorted(build_dir.glob(f"app/tests/**/{INPUT_HELPER}"))
    return found[0] if found else None


def wayland_user():
    """The unprivileged user the harness runs sway as (created on first use), or None."""
    module = _wayland_module()
    return module._ensure_test_user() if module is not None else None


def make(kind: str) -> tuple[_Adapter | None, str]:
    """The display of that kind, or None and why it cannot be had here."""
    if kind == "x11":
        return _Adapter("x11", "X11 (Xvfb + openbox)", session.Display()), ""
    if kind == "wayland":
        module = _wayland_module()
        if module is None:
            return None, "the end-to-end harness offers no Wayland display"
        if os.geteuid() == 0:
            return None, "sway does not run as root"
        return _Adapter("wayland", "Wayland (headless sway)", module.WaylandDisplay()), ""
    raise ValueError(kind)
