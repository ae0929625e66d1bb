#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Idle cost: what the client does while a loaded page sits still, beside MiniBrowser.

Both programs load the same static loopback page on one private Xvfb + openbox display (the
end-to-end harness's), each run with a fresh HOME and XDG tree and no session bus. Once the
page's load report has arrived and a settle interval has passed, the script samples /proc at
the start and the end of the idle window and prints, for the program's own process and for its
whole process tree (web, network and sandbox processes):

  ctxsw main  voluntary + involuntary context switches of the main thread (/proc/PID/status)
  ctxsw all   the same summed over every thread (/proc/PID/task/*/status)
  cpu ticks   utime + stime (/proc/PID/stat) in milliseconds, 10 ms resolution
  cpu sched   time on a CPU from /proc/PID/task/*/schedstat, in milliseconds (ns resolution)
  ended thr   threads that ended during the window: their switches and sched time are lost

Runs alternate (client, MiniBrowser, client, ...); each figure is the median over the runs,
and the last lines give the ratios client / MiniBrowser. Caret blinking is off for both
(gtk-cursor-blink=false in the fresh configuration directory): MiniBrowser's address entry would
otherwise redraw twice a second, which is not what is being compared.

Usage: bench/idle/idle.py --client build/<dir>/app/src/vask-ops-desktop
                          [--seconds 10] [--settle 2] [--runs 3] [--detail]
"""

from __future__ import annotations

import argparse
import os
import shutil
import signal
import statistics
import sys
import tempfile
import time
from dataclasses import dataclass
from pathlib import Path

SOURCE = Path(__file__).resolve().parents[2]
sys.path.insert(0, str(SOURCE / "app" / "tests" / "e2e"))

import harness  # noqa: E402

MINIBROWSER = Path("/usr/lib/x86_64-linux-gnu/webkit2gtk-4.1/MiniBrowser")
WINDOW = (1440, 960)
CLOCK_TICK_MS = 1000 / os.sysconf("SC_CLK_TCK")

# Static on purpose: no timers, no animation, no editable field (a caret blinks).
PAGE = """<!doctype html><html><head><meta charset='utf-8'><title>Idle</title>REPORT</head>
<body style='font: 16px sans-serif; margin: 40px'><h1>Idle page</h1>
<p>Nothing on this page changes after it has loaded.</p>
<script>addEventListener('load', () => vaskReport('loaded', location.href));</script>
</body></html>"""

GTK_SETTINGS = "[Settings]\ngtk-cursor-blink=false\n"


@dataclass
class Sample:
    """One process at one moment."""
    start: str  # start time: tells a process apart from a later one with the same id
    ctxsw_main: int
    cpu_ticks: int  # the whole thread group, ended threads included
    threads: dict[int, tuple[int, int]]  # thread id -> (context switches, ns on a CPU)


def _ctxsw(status: str) -> int:
    total = 0
    for line in status.splitlines():
        if line.startswith(("voluntary_ctxt_switches:", "nonvoluntary_ctxt_switches:")):
            total += int(line.split()[1])
    return total


def sample(pid: int) -> Sample | None:
    """None when the process has gone (or goes while being read)."""
    base = Path(f"/proc/{pid}")
    try:
        fields = (base / "stat").read_text().rsplit(") ", 1)[1].split()
        main = _ctxsw((base / "status").read_text())
        threads = {}
        for task in (base / "task").iterdir():
            try:
                threads[int(task.name)] = (_ctxsw((task / "status").read_text()),
                                           int((task / "schedstat").read_text().split()[0]))
            except (OSError, IndexError, ValueError):
                continue  # a thread that ended meanwhile
    except (OSError, IndexError):
        return None
    if fields[0] == "Z":
        return None
    # After ") ": state is field 3 of stat, so utime (14) and stime (15) are at 11 and 12,
    # starttime (22) at 19.
    return Sample(fields[19], main, int(fields[11]) + int(fields[12]), threads)


def tree(pid: int) -> list[int]:
    """The process and every process below it."""
    found, queue = [], [pid]
    while queue:
        current = queue.pop(0)
        found.append(current)
        try:
            for task in Path(f"/proc/{current}/task").iterdir():
                queue += [int(p) for p in (task / "children").read_text().split()]
        except OSError:
            continue
    return found


@dataclass
class Figures:
    ctxsw_main: int = 0
    ctxsw_all: int = 0
    cpu_ticks_ms: float = 0.0
    cpu_sched_ms: float = 0.0
    processes: int = 0
    threads_ended: int = 0

    @staticmethod
    def between(before: dict[int, Sample], after: dict[int, Sample]) -> "Figures":
        """What the processes did between two snapshots. Processes and threads that started
        meanwhile count from zero. A thread that ended meanwhile is counted in threads_ended;
        its share of "ctxsw all" and "cpu sched" is lost (its CPU time stays in "cpu ticks"),
        and a process that ended meanwhile is left out."""
        total = Figures()
        for pid, end in after.items():
            begin = before.get(pid)
            if begin is None or begin.start != end.start:
                begin = Sample(end.start, 0, 0, {})
            total.processes += 1
            total.ctxsw_main += end.ctxsw_main - begin.ctxsw_main
            total.cpu_ticks_ms += (end.cpu_ticks - begin.cpu_ticks) * CLOCK_TICK_MS
            for tid, (switches, ns) in end.threads.items():
                then_switches, then_ns = begin.threads.get(tid, (0, 0))
                if then_switches > switches or then_ns > ns:  # a new thread with an old id
                    then_switches = then_ns = 0
                total.ctxsw_all += switches - then_switches
                total.cpu_sched_ms += (ns - then_ns) / 1e6
            total.threads_ended += len(begin.threads.keys() - end.threads.keys())
        return total


@dataclass
class Run:
    own: Figures
    whole: Figures
    parts: dict[str, Figures]  # per process of the tree, by "name[pid]"


def thread_name(pid: int, tid: int) -> str:
    try:
        return Path(f"/proc/{pid}/task/{tid}/comm").read_text().strip()
    except OSError:
        return "?"


def process_name(pid: int) -> str:
    try:
        return Path(f"/proc/{pid}/comm").read_text().strip()
    except OSError:
        return "?"


def snapshot(pids: list[int]) -> dict[int, Sample]:
    out = {}
    for pid in pids:
        taken = sample(pid)
        if taken is not None:
            out[pid] = taken
    return out


def measure(display: harness.Display, program: str, client_path: str, seconds: float,
            settle: float, logdir: Path) -> Run:
    root = Path(tempfile.mkdtemp(prefix="vask-idle-", dir=logdir))
    dirs = harness.UserDirs(root)
    (dirs.config / "gtk-3.0").mkdir(parents=True, exist_ok=True)
    (dirs.config / "gtk-3.0" / "settings.ini").write_text(GTK_SETTINGS)
    server = harness.ProbeServer()
    url = server.add("/idle", PAGE.replace("REPORT", server.report_script()))
    if program == "client":
        client = harness.Client(display, dirs, url=url, executable=client_path, name=program)
    else:
        args = [url] if harness.SANDBOX_UNAVAILABLE else ["--enable-sandbox", url]
        client = harness.Client(display, dirs, url=None, executable=str(MINIBROWSER),
                                args=args, name=program)
    try:
        window = client.wait_window(timeout=60)
        window.resize(*WINDOW)
        server.wait_for_report("loaded", timeout=60)
        # Let the first paint, the resize and the load's follow-up work finish.
        time.sleep(settle)
        if client.returncode is not None:
            raise harness.HarnessError(f"{program} ended: {client.stderr_text()}")
        pid = client.pid
        pids = tree(pid)
        before_own, before_all = snapshot([pid]), snapshot(pids)
        time.sleep(seconds)
        after_own, after_all = snapshot([pid]), snapshot(tree(pid))
        if pid not in after_own:
            raise harness.HarnessError(f"{program} ended during the idle window")
        parts = {}
        for p, end in after_all.items():
            parts[f"{process_name(p)}[{p}]"] = Figures.between(before_all, {p: end})
            begin = before_all.get(p)
            known = begin.threads if begin and begin.start == end.start else {}
            for tid, (switches, ns) in end.threads.items():
                then_switches, then_ns = known.get(tid, (0, 0))
                if switches > then_switches:
                    name = f"  {process_name(p)}[{p}] thread {thread_name(p, tid)}[{tid}]"
                    parts[name] = Figures(ctxsw_all=switches - then_switches,
                                          cpu_sched_ms=(ns - then_ns) / 1e6)
        return Run(Figures.between(before_own, after_own),
                   Figures.between(before_all, after_all), parts)
    finally:
        client.stop()
        server.close()
        shutil.rmtree(root, ignore_errors=True)


def median(runs: list[Run], part: str, name: str) -> float:
    return statistics.median(getattr(getattr(r, part), name) for r in runs)


COLUMNS = [("ctxsw main", "ctxsw_main", "{:>10.0f}"), ("ctxsw all", "ctxsw_all", "{:>10.0f}"),
           ("cpu ticks", "cpu_ticks_ms", "{:>8.0f}ms"), ("cpu sched", "cpu_sched_ms",
                                                         "{:>8.2f}ms")]


def report(results: dict[str, list[Run]], seconds: float, settle: float, runs: int,
           detail: bool) -> None:
    print(f"idle window {seconds:g} s, {settle:g} s after the load report; median of {runs} "
          f"run(s) each, alternating")
    header = f"{'':<22}" + "".join(f"{title:>12}" for title, _, _ in COLUMNS)
    for part, title in (("own", "own process"), ("whole", "whole process tree")):
        print(f"\n{title}")
        print(header + f"{'ended thr':>12}" + (f"{'processes':>12}" if part == "whole" else ""))
        for program, label in (("client", "vask-ops-desktop"), ("minibrowser", "MiniBrowser")):
            line = f"{label:<22}" + "".join(
                "  " + fmt.format(median(results[program], part, name))
                for _, name, fmt in COLUMNS)
            line += f"{median(results[program], part, 'threads_ended'):>12.0f}"
            if part == "whole":
                line += f"{median(results[program], part, 'processes'):>12.0f}"
            print(line)
        ratios = []
        for _, name, _ in COLUMNS:
            ours = median(results["client"], part, name)
            theirs = median(results["minibrowser"], part, name)
            ratios.append(f"{ours / theirs:>12.2f}" if theirs else
                          f"{'0/0' if not ours else 'x/0':>12}")
        print(f"{'ratio client/peer':<22}" + "".join(ratios))
    print("\nper run (own ctxsw all, own cpu sched ms / tree ctxsw all, tree cpu sched ms):")
    for program in ("client", "minibrowser"):
        cells = [f"{r.own.ctxsw_all}, {r.own.cpu_sched_ms:.2f} / {r.whole.ctxsw_all}, "
                 f"{r.whole.cpu_sched_ms:.2f}" for r in results[program]]
        print(f"  {program:<12} " + " | ".join(cells))
    if detail:
        print("\nper run, processes and threads that switched (ctxsw main, ctxsw all, "
              "cpu sched ms):")
        for program in ("client", "minibrowser"):
            for number, run in enumerate(results[program], start=1):
                for name, f in run.parts.items():
                    if f.ctxsw_all:
                        print(f"  {program:<12} {number:>2} {name:<48} {f.ctxsw_main:>6} "
                              f"{f.ctxsw_all:>6} {f.cpu_sched_ms:>9.2f}")


def main() -> int:
    parser = argparse.ArgumentParser(description=__doc__.split("\n", 1)[0])
    parser.add_argument("--client", required=True, help="the built vask-ops-desktop")
    parser.add_argument("--seconds", type=float, default=10.0, help="idle window length")
    parser.add_argument("--settle", type=float, default=2.0,
                        help="wait after the load report before the window starts")
    parser.add_argument("--runs", type=int, default=3)
    parser.add_argument("--detail", action="store_true",
                        help="also print the last run's figures for every process of the tree")
    options = parser.parse_args()
    if not os.access(options.client, os.X_OK):
        parser.error(f"{options.client} is not an executable")
    if not os.access(MINIBROWSER, os.X_OK):
        print(f"{MINIBROWSER} is missing (Debian package libwebkit2gtk-4.1-0 ships it)",
              file=sys.stderr)
        return 2

    logdir = Path(tempfile.mkdtemp(prefix="vask-idle-logs-"))
    results: dict[str, list[Run]] = {"client": [], "minibrowser": []}
    with harness.Display() as display:
        for _ in range(options.runs):
            for program in results:
                results[program].append(measure(display, program, options.client,
                                                options.seconds, options.settle, logdir))
    shutil.rmtree(logdir, ignore_errors=True)
    report(results, options.seconds, options.settle, options.runs, options.detail)
    return 0


if __name__ == "__main__":
    # A stopped run still ends its clients and display (the finally blocks run).
    signal.signal(signal.SIGTERM, lambda *_: sys.exit(143))
    sys.exit(main())
