# SPDX-License-Identifier: MIT
"""The readings the dashboard page polls for: made-up but plausible operations data, the same for
every program (reading n depends on n alone), so each one draws the same charts."""

from __future__ import annotations

import json
import math
import random

CORES = 8
HISTORY = 90  # the page's points per series
SITES = ["north", "south", "east", "west", "core", "edge"]


def reading(n: int) -> dict:
    rng = random.Random(n)
    wave = lambda period, phase=0.0: 0.5 + 0.5 * math.sin(2 * math.pi * n / period + phase)  # noqa: E731
    cpu = [min(100.0, 15 + 50 * wave(40, c) + rng.uniform(0, 20)) for c in range(CORES)]
    return {
        "n": n,
        "cpu": [round(v, 1) for v in cpu],
        "net": [round(120 + 180 * wave(60, k) + rng.uniform(0, 60), 1) for k in range(4)],
        "disk": [round(40 + 120 * wave(25, k) + rng.uniform(0, 40), 1) for k in range(3)],
        "req": [round(800 + 900 * wave(90, k) + rng.uniform(0, 200)) for k in range(5)],
        "mem": [round(v, 2) for v in (18 + 4 * wave(120), 9 + 3 * wave(70, 1),
                                      6 + 2 * wave(50, 2), 4 + rng.uniform(0, 1))],
        "latency": [round(400 * math.exp(-b / 2.5) * (0.8 + 0.4 * rng.random())) for b in range(12)],
        "load": [round(v) for v in (sum(cpu) / CORES, 60 * wave(33) + 20, 45 + 30 * wave(75, 1),
                                    rng.uniform(10, 90))],
        "tiles": [["devices up", f"{1200 + n % 7}"], ["alerts", str(rng.randint(0, 9))],
                  ["p95 ms", f"{80 + 40 * wave(45):.0f}"], ["req/s", f"{8000 + rng.randint(0, 900)}"],
                  ["errors/min", str(rng.randint(0, 30))], ["uptime d", f"{412 + n // 86400}"]],
        "top": sorted(([f"dev-{(n + 17 * i) % 500:03d}", SITES[(n + i) % len(SITES)],
                        rng.uniform(5, 99), rng.uniform(0, 900), rng.uniform(0, 900)]
                       for i in range(12)), key=lambda r: -r[2]),
    }


def reading_json(n: int) -> bytes:
    return json.dumps(reading(n), separators=(",", ":")).encode()


def history_json(end: int) -> bytes:
    """The HISTORY readings before reading end, oldest first."""
    return json.dumps([reading(i) for i in range(end - HISTORY, end)],
                      separators=(",", ":")).encode()
