# SPDX-License-Identifier: MIT
"""One measured run of one program: started with a fresh user tree on a display, the page loaded
from the loopback server, readings of its whole process tree at fixed times after the load
report, and everything it started ended.

static     the quiet page: PSS at `settle`; the burst window from the load report to
           `steady_start`; the steady window of `steady` seconds after that, once every animation
           the engine runs after a load (the overlay scrollbars' fade among them) is over
dashboard  the live dashboard: from `settle` on, a window of `window` seconds in which it redraws
           its charts every second; CPU over the window, PSS at its end, readings drawn
dashboard-flat  the same with plain borders for the panels' blurred box shadows
timeline   the quiet page's start, step by step: when the engine's network process, its sandbox
           and the web process first exist, when the page is asked for, and the load report
silent-portal   the quiet page's start on a session bus whose settings portal owns its name but
           never answers (a desktop's portal that hangs)
"""

from __future__ import annotations

import subprocess
import time
from dataclasses import dataclass, field

from harness import proctree, timeline
from harness.programs import Program, content_sandboxed
from harness.session import BenchError, ProbeServer, RunDirs

LOAD_TIMEOUT = 60.0


@dataclass
class Timing:
    settle: float
    steady_start: float
    steady: float
    window: float


FULL = Timing(settle=3.0, steady_start=15.0, steady=10.0, window=30.0)
SMOKE = Timing(settle=0.5, steady_start=1.5, steady=1.0, window=2.0)


@dataclass
class Window:
    """CPU and context switches over one window: the tree, the program's own process, and per
    kind of process."""
    tree_cpu_ns: int = 0
    tree_switches: int = 0
    own_cpu_ns: int = 0
    own_switches: int = 0
    roles: dict[str, tuple[int, int]] = field(default_factory=dict)


@dataclass
class Sample:
    startup: float
    pss_kib: int = 0
    once_kib: int | None = None  # resident pages counted once: the tree's PSS alone (root only)
    own_pss_kib: int = 0
    processes: int = 0
    pss_roles: dict[str, int] = field(default_factory=dict)  # PSS KiB per kind of process
    windows: dict[str, Window] = field(default_factory=dict)
    sandboxed: bool | None = None  # the web content processes ran confined
    drawn: int = 0  # dashboard readings drawn within the window
    steps: dict[str, float] = field(default_factory=dict)  # start-up step -> s after exec


class _Run:
    """A started program and its tree; ends them on close."""

    def __init__(self, program: Program, display, server: ProbeServer, label: str, page: str,
                 query: str = "", watch: bool = False, silent_portal: bool = False):
        self.program = program
        self.dirs = RunDirs(program.key)
        self.log_path = self.dirs.root / "output.log"
        self.tree: proctree.Tree | None = None
        self.process: subprocess.Popen | None = None
        self.steps: dict[str, float] = {}
        # A start that fails or is interrupted (SIGTERM while waiting for the load) ends what it
        # started: the caller never gets the object to close.
        try:
            self._start(program, display, server, label, page, query, watch, silent_portal)
        except BaseException:
            self.close()
            raise

    def _start(self, program, display, server, label, page, query, watch,
               silent_portal) -> None:
        self.dirs.start_bus()
        if silent_portal:
            self.dirs.start_silent_portal()
        argv, extra = program.command(server.url(label, page, query), self.dirs, display.kind)
        env = {**self.dirs.env(display.env(self.dirs)), **extra, proctree.TAG_VARIABLE: label}
        with open(self.log_path, "wb") as log:
            self.started = time.monotonic()
            self.process = subprocess.Popen(argv, env=env, stdin=subprocess.DEVNULL, stdout=log,
                                            stderr=log, start_new_session=True)
        watcher = (timeline.StepWatch(self.process.pid, self.started, program.role) if watch
                   else None)
        self.tree = proctree.Tree(self.process.pid, display.pids() | self.dirs.pids(), label)
        loaded = server.wait_loaded(label, LOAD_TIMEOUT, lambda: self.process.poll() is None)
        if watcher is not None:
            self.steps = watcher.stop()
            requested = server.requested(label)
            if requested is not None:
                self.steps["page requested"] = requested - self.started
        if loaded is None:
            state = ("ended with status %d" % self.process.returncode
                     if self.process.poll() is not None
                     else f"no load report within {LOAD_TIMEOUT:.0f} s")
            tail = self.log_path.read_text(errors="replace").strip().splitlines()[-5:]
            raise BenchError(f"{program.title}: {state}" +
                             "".join("\n    " + line for line in tail))
        self.loaded = loaded

    def sleep_until(self, offset: float) -> None:
        """Measurement interval: waits until offset seconds after the load report."""
        remaining = self.loaded + offset - time.monotonic()
        if remaining > 0:
            time.sleep(remaining)
        if self.process.poll() is not None:
            raise BenchError(f"{self.program.title}: ended with status "
                             f"{self.process.returncode} during the measurement")

    def memory(self, sample: Sample) -> None:
        sample.pss_kib, per_process = self.tree.pss_kib()
        sample.once_kib = self.tree.resident_once_kib()
        sample.own_pss_kib = per_process.get(self.process.pid, 0)
        sample.processes = len(per_process)
        sample.pss_roles = {}
        for pid, kib in per_process.items():
            role = self.program.role(pid)
            sample.pss_roles[role] = sample.pss_roles.get(role, 0) + kib

    def window(self, before: dict[int, proctree.Usage]) -> Window:
        delta = proctree.usage_delta(before, self.tree.usage())
        own = delta.get(self.process.pid, proctree.Usage())
        result = Window(sum(u.cpu_ns for u in delta.values()),
                        sum(u.switches for u in delta.values()), own.cpu_ns, own.switches)
        for pid, used in delta.items():
            role = self.program.role(pid)
            cpu, switches = result.roles.get(role, (0, 0))
            result.roles[role] = (cpu + used.cpu_ns, switches + used.switches)
        return result

    def close(self) -> None:
        if self.tree is not None:
            proctree.end_tree(self.tree)
        elif self.process is not None and self.process.poll() is None:
            self.process.kill()  # stopped between its start and the tree's reading
        if self.process is not None:
            self.process.wait()
        self.dirs.close()


def _run(program, display, server, label, page, measure, query="", **options) -> Sample:
    run = None
    try:
        run = _Run(program, display, server, label, page, query, **options)
        sample = Sample(startup=run.loaded - run.started, steps=run.steps)
        measure(run, sample)
        sample.sandboxed = content_sandboxed(program, run.tree.pids())
        return sample
    finally:
        if run is not None:
            run.close()


def static(program: Program, display, server: ProbeServer, label: str, t: Timing) -> Sample:
    def measure(run: _Run, sample: Sample) -> None:
        at_load = run.tree.usage()
        run.sleep_until(t.settle)
        run.memory(sample)
        run.sleep_until(t.steady_start)
        sample.windows["burst"] = run.window(at_load)
        steady_from = run.tree.usage()
        run.sleep_until(t.steady_start + t.steady)
        sample.windows["steady"] = run.window(steady_from)

    return _run(program, display, server, label, "page", measure)


def dashboard(program: Program, display, server: ProbeServer, label: str, t: Timing,
              query: str = "") -> Sample:
    def measure(run: _Run, sample: Sample) -> None:
        run.sleep_until(t.settle)
        before = run.tree.usage()
        _, drawn_before = server.polls(label)
        run.sleep_until(t.settle + t.window)
        sample.windows["dashboard"] = run.window(before)
        run.memory(sample)
        _, drawn_after = server.polls(label)
        sample.drawn = drawn_after - drawn_before

    return _run(program, display, server, label, "dashboard", measure, query)


def dashboard_flat(program, display, server, label, t) -> Sample:
    return dashboard(program, display, server, label, t, "&flat=1")


def start_timeline(program, display, server, label, t) -> Sample:
    return _run(program, display, server, label, "page", lambda run, sample: None, watch=True)


def silent_portal(program, display, server, label, t) -> Sample:
    return _run(program, display, server, label, "page", lambda run, sample: None,
                silent_portal=True)


SCENARIOS = {"static": static, "dashboard": dashboard, "dashboard-flat": dashboard_flat,
             "timeline": start_timeline, "silent-portal": silent_portal}


def sample_from_dict(data: dict) -> Sample:
    """A Sample back from its JSON form (dataclasses.asdict), as the bench's second process
    hands its runs over."""
    windows = {name: Window(**{**w, "roles": {r: tuple(v) for r, v in w["roles"].items()}})
               for name, w in data["windows"].items()}
    return Sample(**{**data, "windows": windows})
