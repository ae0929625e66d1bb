"""The display servers the bench can measure on, by name. Each is the end-to-end harness's own
display, so the bench and the tests see the same desktop; a kind the harness does not offer is
reported as open with the reason, not measured."""

from __future__ import annotations

from harness import session

KINDS = ("x11", "wayland")


class _Adapter:
    """A harness display with what the bench needs: start and stop that raise BenchError, the
    environment for a client, the pids of the processes that serve the display (left out of the
    measured trees) and a label for the table."""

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

    def env(self) -> dict[str, str]:
        return self._display.env()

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


def make(kind: str) -> tuple[_Adapter | None, str]:
    """The display of that kind, or None and why it cannot be had here."""
    if kind == "x11":
        return _Adapter("x11", "X11 (Xvfb + openbox)", session.Display()), ""
    if kind == "wayland":
        cls = getattr(session.e2e, "WaylandDisplay", None)
        if cls is None:
            return None, "the end-to-end harness offers no Wayland display yet"
        return _Adapter("wayland", getattr(cls, "LABEL", "Wayland"), cls()), ""
    raise ValueError(kind)
