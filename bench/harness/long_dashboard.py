# SPDX-License-Identifier: MIT
"""The live dashboard for a long time, the client beside both peers at once: each program on a
display of its own (so no window hides another's), all loaded from the same loopback server and
read every `interval` seconds: PSS of the whole tree and per kind of process, CPU of the tree
and of the program's own process, the readings drawn, and where the web content process's
memory lies (the JavaScript and malloc heaps are anonymous memory; painting buffers shared with
the UI process are memfd or /dev/shm mappings).

The figures: PSS at 5 minutes and at the end, its median over the run, growth per hour (a
least-squares line through the samples from 5 minutes on), CPU as a share of one core; goals:
PSS at the end at most 1.25 x PSS at 5 minutes, the median PSS and the CPU no more than
Chromium's."""

from __future__ import annotations

import re
import statistics
import time
from dataclasses import dataclass, field

from harness import proctree, report
from harness.terminate import STOP
from harness.programs import Program, content_sandboxed
from harness.scenarios import _Run
from harness.session import BenchError, ProbeServer

WARM = 300.0  # seconds: the "after 5 minutes" reference
GROWTH_BOUND = 1.25


def _mapping_kind(name: str) -> str:
    if name.startswith("/memfd:"):
        return "memfd"
    if name.startswith("/dev/shm/") or name.startswith("/SYSV"):
        return "shm"
    if name in ("", "[heap]", "[stack]") or name.startswith("[anon"):
        return "anon"
    if name.startswith("["):
        return "other"
    return "file"


def memory_kinds(pid: int) -> dict[str, int]:
    """PSS KiB of one process by kind of mapping: anon (heaps, the JavaScript heap), memfd and
    shm (buffers shared with another process), file (libraries, fonts, caches)."""
    kinds: dict[str, int] = {}
    name = ""
    try:
        with open(f"/proc/{pid}/smaps") as f:
            for line in f:
                head, _, rest = line.partition(" ")
                if "-" in head and not head.endswith(":"):
                    parts = rest.split(None, 4)
                    name = parts[4].strip() if len(parts) > 4 else ""
                elif head == "Pss:":
                    kind = _mapping_kind(name)
                    kinds[kind] = kinds.get(kind, 0) + int(rest.split()[0])
    except OSError:
        pass
    return kinds


# JSC's log of each collection (JSC_logGC=1), per heap (the page's, a worker's): "[GC<heap>:
# START M <before>kb => <kind>Collection ..." and, on that line or a later one of the same
# heap, "... => <after>kb, p=... END]".
_GC_START = re.compile(rb"\[GC<(0x[0-9a-f]+)>: START M \d+kb => (\w+)Collection")
_GC_END = re.compile(rb"\[GC<(0x[0-9a-f]+)>: .*=> (\d+)kb, p=[^\n]*END\]")


@dataclass
class Heap:
    """The largest JavaScript heap of the web content (the page's own, not a worker's) as its
    collector logs it."""
    offset: int = 0  # read up to here in the program's output
    after: dict[bytes, int] = field(default_factory=dict)  # heap -> KiB live after its last
    full: dict[bytes, int] = field(default_factory=dict)  # heap -> full collections so far
    kind: dict[bytes, bytes] = field(default_factory=dict)  # heap -> the collection under way

    @property
    def main(self) -> bytes | None:
        return max(self.after, key=self.after.get) if self.after else None


def read_heap(heap: Heap, log_path) -> None:
    try:
        with open(log_path, "rb") as f:
            f.seek(heap.offset)
            text = f.read()
    except OSError:
        return
    end = text.rfind(b"\n") + 1  # a line still being written waits for the next reading
    heap.offset += end
    for line in text[:end].splitlines():
        started = _GC_START.search(line)
        if started:
            heap.kind[started[1]] = started[2]
        ended = _GC_END.search(line)
        if ended:
            which = ended[1]
            heap.after[which] = int(ended[2])
            heap.full[which] = heap.full.get(which, 0) + (heap.kind.pop(which, b"") == b"Full")


@dataclass
class Reading:
    at: float  # seconds after the load report
    pss_kib: int
    roles: dict[str, int]  # PSS KiB per kind of process
    content: dict[str, int]  # web content processes' PSS by kind of mapping
    cpu_ns: int  # the tree's CPU since the previous reading
    own_cpu_ns: int
    drawn: int  # readings drawn so far
    js_heap_kib: int | None = None  # live JavaScript heap after the last collection (logged)
    full_gcs: int = 0


@dataclass
class Track:
    program: Program
    run: _Run
    label: str
    last: dict[int, proctree.Usage] = field(default_factory=dict)
    readings: list[Reading] = field(default_factory=list)
    heap: Heap = field(default_factory=Heap)
    sandboxed: bool | None = None
    ended: str = ""  # why the program left the run early


def read(track: Track, server: ProbeServer) -> Reading:
    run = track.run
    now = time.monotonic()
    usage = run.tree.usage()
    delta = proctree.usage_delta(track.last, usage)
    track.last = usage
    pss, per = run.tree.pss_kib()
    roles: dict[str, int] = {}
    content: dict[str, int] = {}
    for pid, kib in per.items():
        role = track.program.role(pid)
        roles[role] = roles.get(role, 0) + kib
        if track.program.holds_content(pid):
            for kind, value in memory_kinds(pid).items():
                content[kind] = content.get(kind, 0) + value
    own = delta.get(run.process.pid, proctree.Usage())
    _, drawn = server.polls(track.label)
    read_heap(track.heap, run.log_path)
    main = track.heap.main
    return Reading(now - run.loaded, pss, roles, content, sum(u.cpu_ns for u in delta.values()),
                   own.cpu_ns, drawn, track.heap.after.get(main), track.heap.full.get(main, 0))


def slope_per_hour(points: list[tuple[float, float]]) -> float | None:
    """Least-squares slope of (seconds, value) points, per hour."""
    if len(points) < 2:
        return None
    mx = statistics.fmean(x for x, _ in points)
    my = statistics.fmean(y for _, y in points)
    sxx = sum((x - mx) ** 2 for x, _ in points)
    if sxx == 0:
        return None
    return sum((x - mx) * (y - my) for x, y in points) / sxx * 3600


@dataclass
class Figures:
    pss_warm: float | None  # MiB, the reading nearest 5 minutes
    pss_end: float | None
    pss_median: float | None
    pss_max: float | None
    growth_mib_h: float | None
    end_over_warm: float | None
    cpu_cores: float | None  # the tree's CPU over the run, in cores
    own_cores: float | None
    drawn_per_s: float | None
    content_growth: dict[str, float]  # MiB/h per kind of mapping of the web content


def figures(readings: list[Reading], warm: float = WARM) -> Figures:
    if not readings:
        return Figures(None, None, None, None, None, None, None, None, None, {})
    warm_reading = min(readings, key=lambda r: abs(r.at - warm))
    after = [r for r in readings if r.at >= warm_reading.at]
    end = readings[-1]
    mib = lambda kib: kib / 1024  # noqa: E731
    span = end.at - readings[0].at
    # The first reading's CPU is what the tree used from its start to that reading: left out.
    cpu = sum(r.cpu_ns for r in readings[1:]) / 1e9
    own = sum(r.own_cpu_ns for r in readings[1:]) / 1e9
    kinds = sorted({k for r in after for k in r.content})
    return Figures(
        mib(warm_reading.pss_kib), mib(end.pss_kib),
        statistics.median(mib(r.pss_kib) for r in readings), max(mib(r.pss_kib) for r in readings),
        slope_per_hour([(r.at, mib(r.pss_kib)) for r in after]),
        end.pss_kib / warm_reading.pss_kib if warm_reading.pss_kib else None,
        cpu / span if span > 0 else None, own / span if span > 0 else None,
        (end.drawn - readings[0].drawn) / span if span > 0 else None,
        {k: slope_per_hour([(r.at, mib(r.content.get(k, 0))) for r in after]) or 0.0
         for k in kinds})


def run(kind: str, make_display, programs: list[Program], server: ProbeServer, minutes: float,
        interval: float, log=print, query: str = "") -> list[Track]:
    """Runs every program on the dashboard for that long on displays of that kind; returns the
    tracks with their readings. Everything started is ended again, however this ends."""
    displays = []
    tracks: list[Track] = []
    try:
        for program in programs:
            display = make_display()
            displays.append(display)
            display.start()
            label = f"long-{program.key}-{kind}-{time.monotonic_ns()}"
            try:
                started = _Run(program, display, server, label, "dashboard", query)
            except BenchError as error:
                log(f"  {kind}: {program.title} FAILED: {error}", flush=True)
                continue
            tracks.append(Track(program, started, label))
            log(f"  {kind}: {program.title} loaded the dashboard", flush=True)
        start = time.monotonic()
        for track in tracks:
            track.last = track.run.tree.usage()
        deadline = start + minutes * 60
        tick = 0
        while True:
            for track in tracks:
                if track.ended:
                    continue
                if track.run.process.poll() is not None:
                    track.ended = f"ended with status {track.run.process.returncode}"
                    log(f"  {kind}: {track.program.title} {track.ended}", flush=True)
                    continue
                reading = read(track, server)
                track.readings.append(reading)
                if track.sandboxed is None:
                    track.sandboxed = content_sandboxed(track.program, track.run.tree.pids())
            log(f"  {kind} {(time.monotonic() - start) / 60:6.1f} min  " + "  ".join(
                f"{t.program.title} {t.readings[-1].pss_kib / 1024:.0f} MiB "
                f"{t.readings[-1].cpu_ns / 1e9 / interval:.2f} cores"
                for t in tracks if t.readings and not t.ended), flush=True)
            tick += 1
            wake = start + tick * interval
            if wake > deadline + 1 or STOP.wait(max(0.0, wake - time.monotonic())):
                break
    finally:
        for track in tracks:
            track.run.close()
        for display in displays:
            display.stop()
    return tracks


def table(kind: str, label: str, tracks: list[Track]) -> list[list[str]]:
    """Rows: display, figure, client, MiniBrowser, Chromium, /MiniBr., /Chromium, goal, verdict."""
    figs = {t.program.key: figures(t.readings) for t in tracks}
    invalid = any(t.program.key == "client" and t.sandboxed is not True for t in tracks)

    def cell(key, name):
        f = figs.get(key)
        return getattr(f, name) if f is not None else None

    rows = []
    figure_rows = [
        ("PSS whole tree at 5 min (MiB)", "pss_warm", ".0f", None),
        ("PSS whole tree at the end (MiB)", "pss_end", ".0f", "warm"),
        ("PSS whole tree, median (MiB)", "pss_median", ".0f", "chromium"),
        ("PSS whole tree, highest (MiB)", "pss_max", ".0f", None),
        ("PSS growth from 5 min on (MiB/h)", "growth_mib_h", "+.0f", None),
        ("PSS at the end / at 5 min", "end_over_warm", ".2f", "bound"),
        ("CPU whole tree (cores)", "cpu_cores", ".3f", "chromium"),
        ("CPU own process (cores)", "own_cores", ".3f", None),
        ("readings drawn (/ s)", "drawn_per_s", ".2f", "keeps"),
    ]
    for name, attr, layout, goal in figure_rows:
        c, m, ch = (cell(k, attr) for k in ("client", "minibrowser", "chromium"))
        if goal == "warm":
            text = "<= 1.25 x PSS at 5 min"
            limit = None if cell("client", "pss_warm") is None else \
                GROWTH_BOUND * cell("client", "pss_warm")
        elif goal == "bound":
            text, limit = f"<= {GROWTH_BOUND:g}", GROWTH_BOUND
        elif goal == "chromium":
            text, limit = "<= Chromium's", ch
        elif goal == "keeps":
            text, limit = ">= 0.9 (keeps up)", 0.9
        else:
            text, limit = "no goal", None
        judged = "-" if goal is None else report.verdict(c, limit, not text.startswith(">="))
        if invalid:
            judged = "invalid: client unsandboxed"
        rows.append([label, name, report.fmt(c, layout), report.fmt(m, layout),
                     report.fmt(ch, layout), report.ratio(c, m), report.ratio(c, ch), text,
                     judged])
    return rows


HEADER = ["display", "figure", "client", "MiniBrowser", "Chromium app", "/MiniBr.", "/Chromium",
          "goal", "verdict"]


def details(kind: str, tracks: list[Track]) -> list[str]:
    """Where each program's memory went: growth per hour per kind of process and, for the web
    content processes, per kind of mapping."""
    lines = []
    for t in tracks:
        if not t.readings:
            lines.append(f"  {kind} {t.program.title}: no readings ({t.ended or 'none taken'})")
            continue
        warm = min(t.readings, key=lambda r: abs(r.at - WARM))
        after = [r for r in t.readings if r.at >= warm.at]
        roles = sorted({k for r in after for k in r.roles})

        def role_text(role):
            then, now = (r.roles.get(role, 0) / 1024 for r in (warm, after[-1]))
            slope = slope_per_hour([(r.at, r.roles.get(role, 0) / 1024) for r in after]) or 0
            return f"{role} {then:.0f}->{now:.0f} MiB ({slope:+.0f}/h)"

        by_role = ", ".join(role_text(role) for role in roles)
        by_kind = ", ".join(f"{k} {v:+.0f}" for k, v in figures(t.readings).content_growth.items())
        lines.append(f"  {kind} {t.program.title}: {len(t.readings)} readings over "
                     f"{t.readings[-1].at / 60:.1f} min{'; ' + t.ended if t.ended else ''}")
        lines.append(f"    per process kind: {by_role}")
        if by_kind:
            lines.append(f"    web content by mapping (MiB/h): {by_kind}")
        if after[-1].js_heap_kib is not None:
            heap = [(r.at, r.js_heap_kib / 1024) for r in after if r.js_heap_kib is not None]
            lines.append(f"    JavaScript heap after collection: {heap[0][1]:.0f}->"
                         f"{heap[-1][1]:.0f} MiB ({slope_per_hour(heap) or 0:+.0f}/h), "
                         f"{after[-1].full_gcs} full collections")
    return lines


def to_json(tracks: list[Track]) -> list[dict]:
    return [{"program": t.program.key, "sandboxed": t.sandboxed, "ended": t.ended,
             "readings": [r.__dict__ for r in t.readings]} for t in tracks]


def from_json(data: list[dict], every: list[Program]) -> list[Track]:
    """Tracks back from to_json (as the second process hands them over), without their runs."""
    by_key = {p.key: p for p in every}
    return [Track(by_key[t["program"]], None, "", readings=[Reading(**r) for r in t["readings"]],
                  sandboxed=t["sandboxed"], ended=t["ended"]) for t in data]
