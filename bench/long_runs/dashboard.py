#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""The long-run dashboard: the client, MiniBrowser and Chromium in app mode each on the bench's
live dashboard at once, each on a private display of its own, read every 30 s for as long as
asked; prints memory growth per hour, CPU, the ratio to Chromium, the goals and a verdict, on
X11 and Wayland (see bench/harness/long_dashboard.py for the figures).

Usage: bench/long_runs/dashboard.py [--minutes M] [--interval S] [--display x11|wayland|both]
       [--client EXE] [--client-env NAME=VALUE]... [--only PROGRAM]... [--samples FILE] [--smoke]
The displays run at the same time, so one invocation covers both in M minutes. Under root the
Wayland displays are measured by a second process run as the end-to-end harness's unprivileged
test user (its compositor does not run as root). Exits 1 when a goal is missed or a program
could not be measured. --smoke reads three times, 5 s apart.
"""

from __future__ import annotations

import argparse
import json
import os
import shutil
import subprocess
import sys
import tempfile
import threading
import time
from pathlib import Path

sys.dont_write_bytecode = True
SOURCE = Path(__file__).resolve().parents[2]
sys.path.insert(0, str(SOURCE / "bench"))

from harness import displays, long_dashboard, proctree, programs, report, terminate  # noqa: E402
from harness.session import BenchError, ProbeServer  # noqa: E402

SANDBOX_OFF = "WEBKIT_DISABLE_SANDBOX_THIS_IS_DANGEROUS"


def measure(kind, args, active, server, results, problems, lock) -> None:
    def make_display():
        display, why = displays.make(kind)
        if display is None:
            raise BenchError(f"{kind}: {why}")
        return display

    def log(text, flush=True):
        with lock:
            print(text, flush=flush)

    try:
        tracks = long_dashboard.run(kind, make_display, active, server, args.minutes,
                                    args.interval, log, args.page_query)
    except BenchError as error:
        with lock:
            problems.append(str(error))
        return
    results[kind] = tracks


def as_test_user(kind, args, build_dir) -> tuple[dict | None, str]:
    """The display's figures measured by this script run again as the harness's unprivileged
    test user; its lines are shown as they come."""
    helper = displays.input_helper(build_dir)
    if helper is None:
        return None, f"{displays.INPUT_HELPER} is not built in {build_dir}"
    user = displays.wayland_user()
    home = Path(tempfile.mkdtemp(prefix="vask-bench-user-"))
    try:
        os.chown(home, user.pw_uid, user.pw_gid)
        out = home / "result.json"
        python = shutil.which("python3", path="/usr/bin:/bin") or sys.executable
        argv = [shutil.which("setpriv") or "setpriv", f"--reuid={user.pw_uid}",
                f"--regid={user.pw_gid}", "--clear-groups", "--", python, str(Path(__file__)),
                "--display", kind, "--minutes", str(args.minutes), "--interval",
                str(args.interval), "--client", str(args.client), "--result-json", str(out)]
        for item in args.client_env:
            argv += ["--client-env", item]
        for key in args.only or []:
            argv += ["--only", key]
        if args.page_query:
            argv += ["--page-query", args.page_query]
        if args.gc_log:
            argv.append("--gc-log")
        env = {"PATH": os.environ.get("PATH", "/usr/bin:/bin"), "HOME": str(home),
               "USER": user.pw_name, "LOGNAME": user.pw_name, "LANG": "C.UTF-8",
               "VASK_E2E_WL_INPUT": str(helper)}
        done = terminate.run_child(argv, env)
        if not out.is_file():
            return None, f"the run as {user.pw_name} ended with status {done}"
        return json.loads(out.read_text()), ""
    finally:
        shutil.rmtree(home, ignore_errors=True)


def main() -> int:
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--minutes", type=float, default=60.0)
    parser.add_argument("--interval", type=float, default=30.0)
    parser.add_argument("--display", choices=[*displays.KINDS, "both"], default="both")
    parser.add_argument("--client", type=Path,
                        default=SOURCE / "build" / "bench" / "app" / "src" / "vask-ops-desktop")
    parser.add_argument("--build-dir", type=Path, help="where the Wayland input helper is built "
                        "(default: the client's build directory)")
    parser.add_argument("--client-env", action="append", default=[], metavar="NAME=VALUE")
    parser.add_argument("--only", action="append", choices=["client", "minibrowser", "chromium"])
    parser.add_argument("--page-query", default="", metavar="&NAME=VALUE...",
                        help="added to the dashboard's address (its options: points, recreate, "
                             "flat)")
    parser.add_argument("--gc-log", action="store_true",
                        help="have both WebKit programs log each JavaScript collection "
                             "(JSC_logGC=1) and show the heap they leave")
    parser.add_argument("--samples", type=Path, help="write every reading here as JSON")
    parser.add_argument("--smoke", action="store_true", help="three readings 5 s apart")
    parser.add_argument("--result-json", type=Path, help=argparse.SUPPRESS)
    args = parser.parse_args()
    if args.smoke:
        args.minutes, args.interval = 10 / 60, 5.0
    args.client = args.client.resolve()
    build_dir = (args.build_dir or args.client.parents[2]).resolve()
    kinds = list(displays.KINDS) if args.display == "both" else [args.display]

    webkit_env: dict[str, str] = {"JSC_logGC": "1"} if args.gc_log else {}
    notes: list[str] = []
    sandbox = bench_run_sandbox_problem()
    if sandbox is not None:
        webkit_env[SANDBOX_OFF] = "1"
        notes.append(f"web process sandbox off for both WebKit programs: {sandbox}")
    client_env = dict(webkit_env)
    for item in args.client_env:
        name, sep, value = item.partition("=")
        if not sep or not name:
            parser.error(f"--client-env wants NAME=VALUE, not {item!r}")
        client_env[name] = value
        notes.append(f"client run with {name}={value}")
    every = [programs.Client(args.client, client_env), programs.MiniBrowser(webkit_env),
             programs.Chromium()]
    problems: list[str] = []
    for program in every:
        if not program.installed:
            notes.append(f"{program.title}: {program.why_missing}")
            if program.key == "client":
                problems.append(f"client: {program.why_missing}")
    active = [p for p in every if p.installed and (not args.only or p.key in args.only)]

    proctree.become_subreaper()
    started = time.monotonic()
    results: dict[str, list] = {}
    remote: dict[str, dict] = {}
    lock = threading.Lock()
    server = ProbeServer()
    threads = []
    stopped = None
    try:
        for kind in kinds:
            display, why = displays.make(kind)
            if display is None and kind == "wayland" and os.geteuid() == 0 \
                    and displays.wayland_user() is not None:
                thread = threading.Thread(target=lambda k=kind: remote.__setitem__(
                    k, as_test_user(k, args, build_dir)), daemon=True)
            elif display is None:
                problems.append(f"{kind}: not measured: {why}")
                continue
            else:
                thread = threading.Thread(target=measure, daemon=True, args=(
                    kind, args, active, server, results, problems, lock))
            thread.start()
            threads.append(thread)
        for thread in threads:
            thread.join()
    except SystemExit as stop:
        # Stopped (SIGTERM, Ctrl+C): the programs are ended below, and what was read until then
        # is still reported.
        stopped = stop.code
        print(f"\nstopped after {(time.monotonic() - started) / 60:.1f} min", flush=True)
    finally:
        # A signal lands in this (main) thread; the threads' finally blocks end their programs
        # once told to stop.
        long_dashboard.STOP.set()
        for thread in threads:
            thread.join(60)
        server.close()

    if args.result_json:
        args.result_json.write_text(json.dumps({
            kind: {"label": displays.make(kind)[0].label, "tracks": long_dashboard.to_json(t)}
            for kind, t in results.items()} | {"problems": problems}))
        return 0

    rows: list[list[str]] = []
    detail: list[str] = []
    dumped = {}
    for kind in kinds:
        if kind in remote:
            got, why = remote[kind]
            if got is None:
                problems.append(f"{kind}: {why}")
                continue
            problems += got.pop("problems", [])
            if kind not in got:
                continue
            label = got[kind]["label"]
            tracks = long_dashboard.from_json(got[kind]["tracks"], every)
        elif kind in results:
            label = displays.make(kind)[0].label
            tracks = results[kind]
        else:
            continue
        rows += long_dashboard.table(kind, label, tracks)
        detail += long_dashboard.details(kind, tracks)
        dumped[kind] = long_dashboard.to_json(tracks)
        for track in tracks:
            if track.ended:
                problems.append(f"{kind} {track.program.title}: {track.ended}")
        for program in active:
            if not any(t.program.key == program.key for t in tracks):
                problems.append(f"{kind} {program.title}: not measured")

    print(f"\nLong-run dashboard, {args.minutes:g} min, a reading every {args.interval:g} s "
          f"({time.monotonic() - started:.0f} s in all); ratios are client / peer; load average "
          f"at the end {' '.join(f'{v:.1f}' for v in os.getloadavg())}")
    report.print_table(long_dashboard.HEADER, rows, text_columns=2)
    print("\nWhere the memory went (from the 5-minute reading to the end):")
    for line in detail:
        print(line)
    for note in notes:
        print(f"note: {note}")
    if args.samples:
        args.samples.write_text(json.dumps(dumped))
    missed = [r for r in rows if r[-1] == "MISSED" or r[-1].startswith("invalid")]
    for problem in problems:
        print(f"problem: {problem}", file=sys.stderr)
    if stopped is not None:
        return stopped
    if args.smoke:
        return 1 if problems else 0  # too short for the goals
    return 1 if problems or missed else 0


def bench_run_sandbox_problem():
    bwrap = shutil.which("bwrap")
    if bwrap is None:
        return "bubblewrap is not installed"
    done = subprocess.run([bwrap, "--ro-bind", "/", "/", "--dev", "/dev", "--proc", "/proc",
                           "true"], capture_output=True, text=True, timeout=30)
    return None if done.returncode == 0 else (done.stderr.strip() or f"status {done.returncode}")


if __name__ == "__main__":
    terminate.install()
    try:
        sys.exit(main())
    except BenchError as error:
        print(f"long-run dashboard: {error}", file=sys.stderr)
        sys.exit(1)
