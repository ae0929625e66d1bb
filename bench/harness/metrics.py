# SPDX-License-Identifier: MIT
"""The readings the dashboard page polls for: made-up but plausible operations data, the same for
every program (reading n depends on n alone), so each one draws the same charts."""

from __future__ import annotations

import functools
import json
import math
import random
import struct
import zlib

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
        "events": [{"time": f"{n // 3600 % 24:02d}:{n // 60 % 60:02d}:{n % 60:02d}",
                    "device": f"dev-{rng.randint(0, 499):03d}", "severity": rng.randint(0, 2),
                    "text": rng.choice(EVENTS)} for _ in range(rng.randint(0, 5))],
    }


EVENTS = ["link flapped", "threshold crossed", "config pushed", "probe timed out",
          "back to normal", "certificate renewed"]


@functools.lru_cache(maxsize=1 << 18)
def _point(panel: int, k: int, i: int) -> str:
    rng = random.Random(panel * 1000 + k)
    period, phase, level = rng.uniform(20, 120), rng.uniform(0, 6), rng.uniform(10, 80)
    noise = random.Random(i * 31 + panel * 7 + k).uniform(0, level / 4)
    return f"{level * (1 + 0.5 * math.sin(2 * math.pi * i / period + phase)) + noise:.3f}"


# Every program asks for the same ranges a second apart: the answers are made once.
@functools.lru_cache(maxsize=256)
def query_json(panel: int, end: int, points: int = HISTORY) -> bytes:
    """A query panel's whole range as a time-series server answers it: four series of `points`
    [timestamp, "value"] pairs (values as text), ending at reading end, one every 15 s."""
    result = []
    for k in range(4):
        values = [[1_700_000_000 + 15 * i, _point(panel, k, i)] for i in range(end - points, end)]
        result.append({"metric": {"__name__": f"panel_{panel}", "site": SITES[k % len(SITES)],
                                  "instance": f"dev-{panel * 4 + k:03d}:9100"},
                       "values": values})
    return json.dumps({"status": "success", "data": {"resultType": "matrix", "result": result}},
                      separators=(",", ":")).encode()


def reading_json(n: int) -> bytes:
    return json.dumps(reading(n), separators=(",", ":")).encode()


def history_json(end: int) -> bytes:
    """The HISTORY readings before reading end, oldest first."""
    return json.dumps([reading(i) for i in range(end - HISTORY, end)],
                      separators=(",", ":")).encode()


@functools.lru_cache(maxsize=64)
def graph_png(panel: int, n: int, width: int = 600, height: int = 150) -> bytes:
    """A rendered graph as a server-side chart renderer answers it: bars of the last readings
    on a white ground, as a PNG."""
    bars = [int(height * (0.2 + 0.7 * random.Random(panel * 7919 + i).random()))
            for i in range(n - 60, n)]
    bar_width = width // len(bars)
    rows = []
    colour = bytes((47, 111, 223))
    for y in range(height):
        row = bytearray(b"\xff" * (width * 3))
        for b, h in enumerate(bars):
            if height - y <= h:
                start = b * bar_width * 3
                row[start:start + (bar_width - 1) * 3] = colour * (bar_width - 1)
        rows.append(b"\0" + bytes(row))

    def chunk(kind: bytes, data: bytes) -> bytes:
        return (struct.pack(">I", len(data)) + kind + data +
                struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF))

    header = struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0)  # 8-bit RGB
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) +
            chunk(b"IDAT", zlib.compress(b"".join(rows), 1)) + chunk(b"IEND", b""))
