# SPDX-License-Identifier: MIT
"""The in-process Google benchmarks under bench/: run, best repetition per benchmark, and the
comparisons each one is written for."""

from __future__ import annotations

import json
import re
import subprocess
import tempfile
from dataclasses import dataclass, field
from pathlib import Path

# (program, what, numerator, denominator, kind, goal): "ratio" is time(a) / time(b);
# "throughput" is rate(a) / rate(b); "added" is time(a) - time(b).
COMPARISONS = [
    ("bench_url", "typical URLs, throughput vs GLib g_uri_parse", "BM_ParseTypical",
     "BM_PeerGUriTypical", "throughput", None),
    ("bench_url", "long URL, time 16 MiB / 1 MiB", "BM_ParseLongUrl/16", "BM_ParseLongUrl/1",
     "ratio", "about 16 (linear)"),
    ("bench_local_content", "serving / vs its Brotli decode alone", "BM_ServeRoot",
     "BM_BrotliDecode", "ratio", "<= 2"),
    ("bench_bridge", "refused invoke over the command scheme, bridge adds", "BM_BridgeScheme",
     "BM_RawScheme", "added", None),
    ("bench_bridge", "refused invoke over the message channel, bridge adds", "BM_BridgeChannel",
     "BM_RawChannel", "added", None),
]


@dataclass
class Result:
    program: str
    ok: bool = True
    error: str = ""
    seconds: dict[str, float] = field(default_factory=dict)  # best time per iteration
    rates: dict[str, float] = field(default_factory=dict)  # items per second of that run
    summary: list[str] = field(default_factory=list)  # the program's own closing lines


def run(path: Path, smoke: bool, timeout: float = 600) -> Result:
    result = Result(path.name)
    with tempfile.TemporaryDirectory(prefix="vask-bench-gb-") as tmp:
        out = Path(tmp) / "out.json"
        argv = [str(path), f"--benchmark_out={out}", "--benchmark_out_format=json",
                "--benchmark_color=false"]
        # The programs keep the best repetition: the machine may be busy with other work.
        argv += ["--benchmark_min_time=0.01"] if smoke else ["--benchmark_repetitions=5"]
        try:
            done = subprocess.run(argv, capture_output=True, text=True, timeout=timeout,
                                  stdin=subprocess.DEVNULL)
        except subprocess.TimeoutExpired:
            return Result(path.name, False, f"no result within {timeout:.0f} s")
        if done.returncode != 0 or not out.exists():
            tail = (done.stderr or done.stdout).strip().splitlines()[-3:]
            return Result(path.name, False, f"status {done.returncode}: " + " | ".join(tail))
        data = json.loads(out.read_text())
    for bench in data.get("benchmarks", []):
        if bench.get("run_type") != "iteration" or bench.get("error_occurred"):
            continue
        name = bench.get("run_name", bench["name"])
        seconds = bench["real_time"] * _UNIT[bench.get("time_unit", "ns")]
        if name not in result.seconds or seconds < result.seconds[name]:
            result.seconds[name] = seconds
            if "items_per_second" in bench:
                result.rates[name] = bench["items_per_second"]
    # The programs' own reporters colour the console whatever the flag says.
    lines = re.sub(r"\x1b\[[0-9;]*m", "", done.stdout).rstrip().splitlines()
    last_row = max((i for i, line in enumerate(lines) if line.startswith("BM_")), default=-1)
    result.summary = [line.strip() for line in lines[last_row + 1:] if line.strip()]
    return result


_UNIT = {"ns": 1e-9, "us": 1e-6, "ms": 1e-3, "s": 1.0}


def format_time(seconds: float) -> str:
    for unit, scale in (("s", 1.0), ("ms", 1e-3), ("us", 1e-6)):
        if seconds >= scale:
            return f"{seconds / scale:.3g} {unit}"
    return f"{seconds / 1e-9:.3g} ns"


def verdict(goal: str, value: float) -> str:
    """"met" or "MISSED" for a goal "<= X" or "about X" (within a quarter); "-" for no goal."""
    words = goal.split()
    if len(words) >= 2 and words[0] in ("<=", "about"):
        limit = float(words[1])
        ok = value <= limit if words[0] == "<=" else abs(value - limit) <= 0.25 * limit
        return "met" if ok else "MISSED"
    return "-"


def comparisons(results: dict[str, Result]) -> list[tuple[str, str, str, str, float]]:
    """(program, what, figure, goal, value) for every comparison whose benchmarks both ran;
    value is the ratio, the throughput ratio or the added seconds."""
    rows = []
    for program, what, a, b, kind, goal in COMPARISONS:
        result = results.get(program)
        if result is None or not result.ok:
            continue
        if a not in result.seconds or b not in result.seconds:
            continue
        ta, tb = result.seconds[a], result.seconds[b]
        if kind == "ratio":
            value = ta / tb
            figure = f"{value:.2f} ({format_time(ta)} / {format_time(tb)})"
        elif kind == "throughput":
            ra, rb = result.rates.get(a, 1 / ta), result.rates.get(b, 1 / tb)
            value = ra / rb
            figure = f"{value:.2f} ({ra:,.0f} / {rb:,.0f} per s)"
        else:
            value = max(0.0, ta - tb)
            figure = f"{format_time(value)} ({format_time(ta)} vs {format_time(tb)})"
        rows.append((program, what, figure, goal or "", value))
    return rows
