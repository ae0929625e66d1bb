#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Long runs of the real client (not part of CI); prints the figures and exits 1 when a bound fails.

1. refused invokes: a page makes N refused invoke calls (default 100,000) over the command scheme,
   then N over the message channel, in batches; the UI process's anonymous memory (RssAnon) is
   read between batches while the page waits. Bound: growth after warm-up below 5 %, taken as
   the highest sample of the last third of the run against the highest of the first third
   after warm-up. The engine's script-message values are collected by its garbage collector
   now and then, so memory saws up and down; peaks rise only when something is kept. The
   last sample against the warm-up sample is printed too.
2. web process kills: the web process is killed K times (default 20); each time the view must
   load the page again and the page must get its refusal. Bound: K reloads, one UI process.
3. website data: C cycles (default 20) of start, check, write a cookie and a local-storage item,
   end, ending in turn by closing the window, by Quit (Ctrl+Q) and by SIGTERM. Bound: every
   start sees what the previous run wrote.
4. the live dashboard for an hour or more beside both peers (only when asked for, with
   --only dashboard; bench/long_runs/dashboard.py, which takes the options after it, e.g.
   --minutes 120 --display x11): memory growth per hour and CPU against Chromium's.

Usage: bench/long_runs/long_runs.py [--client PATH] [--invokes N] [--kills K] [--cycles C]
       [--only invokes|kills|data|dashboard]
The client defaults to build/default/app/src/vask-ops-desktop (VASK_OPS_DESKTOP overrides).
"""

import argparse
import json
import os
import signal
import socketserver
import sys
import tempfile
import time
from pathlib import Path

ROOT = Path(__file__).resolve().parents[2]
sys.path.insert(0, str(ROOT / "app" / "tests" / "e2e"))
import harness  # noqa: E402

REFUSAL = "Command plugin:app|version not allowed by ACL"

# A client that is killed or ends mid-request resets its connections to the probe server; that
# is expected here and not worth a traceback.
_handle_error = socketserver.BaseServer.handle_error


def _quiet_handle_error(self, request, client_address):
    if not isinstance(sys.exc_info()[1], ConnectionError):
        _handle_error(self, request, client_address)


socketserver.BaseServer.handle_error = _quiet_handle_error


def anon_kib(pid):
    fields = {}
    with open(f"/proc/{pid}/status") as f:
        for line in f:
            key, _, value = line.partition(":")
            fields[key] = value.strip()
    return int(fields["RssAnon"].split()[0]), int(fields["VmRSS"].split()[0])


def page(server, body, head=""):
    return (f"<!doctype html><html><head><meta charset='utf-8'>{head}{server.report_script()}"
            f"</head><body><script>(async () => {{ {body} }})().catch((e) => "
            f"vaskReport('pageError', String(e && e.stack || e)));</script></body></html>")


def run_invokes(display, total, channel):
    """Returns (samples, refused) where samples is [(calls done, RssAnon KiB, VmRSS KiB)]."""
    batch = 2000
    dirs = harness.UserDirs(tempfile.mkdtemp(prefix="vask-long-"))
    server = harness.ProbeServer()
    samples = []
    client_box = {}

    def measure(request):
        done = int(request.path.split("n=")[1]) if "n=" in request.path else 0
        anon, rss = anon_kib(client_box["client"].pid)
        samples.append((done, anon, rss))
        return harness.Page(b"{}", "application/json")

    server.add("/mem", measure)
    body = """
      const bridge = window.__VASK_BRIDGE__;
      let refused = 0;
      for (let done = 0; done < TOTAL;) {
        const calls = [];
        const n = Math.min(BATCH, TOTAL - done);
        for (let i = 0; i < n; i++) calls.push(bridge.invoke('plugin:app|version', {i}).catch((e) => e));
        for (const e of await Promise.all(calls)) if (e === REFUSAL) refused++;
        done += n;
        await fetch('/mem?n=' + done);
      }
      await vaskReport('done', refused);
    """.replace("TOTAL", str(total)).replace("BATCH", str(batch)).replace(
        "REFUSAL", json.dumps(REFUSAL))
    head = "<meta http-equiv='Content-Security-Policy' content=\"connect-src 'self'\">" if channel else ""
    url = server.add("/", page(server, body, head))
    client = harness.Client(display, dirs, url=url)
    client_box["client"] = client
    try:
        refused = server.wait_for_report("done", timeout=3600)
        alive = client.returncode is None
    finally:
        client.stop()
        server.close()
    return samples, refused, alive


def report_invokes(total, channel, samples, refused, alive):
    warm_at = min(20000, total // 5)
    warm = next(s for s in samples if s[0] >= warm_at)
    last = samples[-1]
    after = [s for s in samples if s[0] > warm[0]]
    third = max(1, len(after) // 3)
    first_peak = max(a for _, a, _ in after[:third])
    last_peak = max(a for _, a, _ in after[-third:])
    growth = (last_peak - first_peak) / first_peak * 100
    end_growth = (last[1] - warm[1]) / warm[1] * 100
    how = "message channel" if channel else "command scheme"
    print(f"refused invokes over the {how}: {refused}/{total} refused with the right text; "
          f"client {'alive' if alive else 'GONE'}")
    print(f"  RssAnon peak of the first third after warm-up ({warm[0]} calls) {first_peak} KiB, "
          f"of the last third {last_peak} KiB: growth {growth:+.2f} % (bound < 5 %)")
    print(f"  RssAnon at warm-up {warm[1]} KiB, at the end {last[1]} KiB ({end_growth:+.2f} %); "
          f"VmRSS {warm[2]} -> {last[2]} KiB")
    print("  samples (calls, RssAnon KiB): " +
          " ".join(f"{n}:{a}" for n, a, _ in samples[:: max(1, len(samples) // 16)]))
    return refused == total and alive and growth < 5


def main_window(display):
    # One client at a time on this display: its window is the one with the title.
    return display.wait_window(lambda w: w.net_wm_name() == "VASK ops", 30, "the client's window")


def web_process(client):
    for pid, argv in client.descendants():
        if argv and argv[0].endswith("WebKitWebProcess"):
            return pid
    return None


def run_kills(display, kills):
    dirs = harness.UserDirs(tempfile.mkdtemp(prefix="vask-long-"))
    server = harness.ProbeServer()
    url = server.add("/", page(server, """
      const r = await window.__VASK_BRIDGE__.invoke('plugin:app|version').catch((e) => e);
      await vaskReport('loaded', r);
    """))
    client = harness.Client(display, dirs, url=url)
    ok = True
    killed = []
    try:
        for i in range(kills + 1):
            answer = server.wait_for_report("loaded", timeout=60, index=i)
            ok &= answer == REFUSAL
            if i == kills:
                break
            pid = harness.poll(lambda: web_process(client), 30, "the web process")
            os.kill(pid, signal.SIGKILL)
            killed.append(pid)
        alive = client.returncode is None
        window = main_window(display)
        windows = len(display.managed_windows())
    finally:
        client.stop()
        server.close()
    print(f"web process killed {len(killed)} times ({len(set(killed))} distinct processes): "
          f"{len([r for r in server.reports if r['name'] == 'loaded'])} loads, every one refused "
          f"right: {ok}; UI process {'alive' if alive else 'GONE'}, windows {windows} ({window})")
    return ok and alive and windows == 1 and len(set(killed)) == kills


def run_data(display, cycles):
    dirs = harness.UserDirs(tempfile.mkdtemp(prefix="vask-long-"))
    server = harness.ProbeServer()  # one port for all runs: local storage is per origin
    url = server.add("/", page(server, """
      const cookie = (document.cookie.match(/(?:^|; )vask_n=(\\d+)/) || [])[1] || null;
      const stored = localStorage.getItem('vask_n');
      const next = Number(stored || 0) + 1;
      document.cookie = 'vask_n=' + next + '; max-age=31536000; path=/';
      localStorage.setItem('vask_n', String(next));
      await vaskReport('seen', {cookie, stored, next});
    """))
    endings = ["close", "quit", "sigterm"]
    failures = []
    statuses = []
    try:
        for i in range(cycles):
            client = harness.Client(display, dirs, url=url, name=f"cycle{i}")
            seen = server.wait_for_report("seen", timeout=60, index=i)
            expected = None if i == 0 else str(i)
            if seen["cookie"] != expected or seen["stored"] != expected:
                failures.append((i, seen))
            window = main_window(display)
            ending = endings[i % 3]
            if ending == "close":
                window.close()
            elif ending == "quit":
                window.activate()
                window.key("ctrl+q")
            else:
                os.kill(client.pid, signal.SIGTERM)
            statuses.append((ending, client.wait_exit(30)))
    finally:
        server.close()
    print(f"website data over {cycles} runs: {cycles - len(failures)} starts saw the previous "
          f"run's cookie and local storage; exit statuses "
          f"{sorted(set(statuses))}")
    for i, seen in failures:
        print(f"  run {i}: saw {seen}, expected {None if i == 0 else i}")
    return not failures and all(status == 0 for ending, status in statuses if ending != "sigterm")


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--client", default=os.environ.get(
        harness.CLIENT_VARIABLE, str(ROOT / "build/default/app/src/vask-ops-desktop")))
    parser.add_argument("--invokes", type=int, default=100000)
    parser.add_argument("--kills", type=int, default=20)
    parser.add_argument("--cycles", type=int, default=20)
    parser.add_argument("--only", choices=["invokes", "kills", "data", "dashboard"])
    parser.add_argument("--paths", default="scheme,channel",
                        help="which channels the invokes take: scheme, channel or both")
    args, rest = parser.parse_known_args()
    if args.only == "dashboard":
        script = Path(__file__).resolve().with_name("dashboard.py")
        os.execv(sys.executable, [sys.executable, str(script), "--client", args.client, *rest])
    if rest:
        parser.error(f"unrecognized arguments: {' '.join(rest)}")
    os.environ[harness.CLIENT_VARIABLE] = args.client
    ok = True
    started = time.monotonic()
    with harness.Display() as display:
        if args.only in (None, "invokes"):
            for channel in [p == "channel" for p in args.paths.split(",")]:
                ok &= report_invokes(args.invokes, channel, *run_invokes(display, args.invokes, channel))
        if args.only in (None, "kills"):
            ok &= run_kills(display, args.kills)
        if args.only in (None, "data"):
            ok &= run_data(display, args.cycles)
    print(f"{'all bounds held' if ok else 'A BOUND FAILED'} ({time.monotonic() - started:.0f} s)")
    return 0 if ok else 1


if __name__ == "__main__":
    # A stopped run still ends its client and display (the finally blocks run).
    signal.signal(signal.SIGTERM, lambda *_: sys.exit(143))
    sys.exit(main())
