# SPDX-License-Identifier: MIT
"""The one table of a bench invocation: every figure with the display server it was measured on,
whether the web content ran sandboxed, the goal and the verdict. A client run whose web process
ran unsandboxed is invalid: it is left out of the figures, and a row with no valid client run
says so instead of giving a number."""

from __future__ import annotations

import statistics
from dataclasses import dataclass
from typing import Callable

from harness import timeline
from harness.scenarios import Sample

PEERS = ("minibrowser", "chromium")
HEADER = ["display", "sandboxed (client, MiniBr., Chromium)", "figure", "client", "MiniBrowser",
          "Chromium app", "/MiniBr.", "/Chromium", "goal", "verdict"]


@dataclass
class Figure:
    scenario: str
    name: str
    value: Callable[[Sample], float]
    layout: str
    goal: Callable[[dict], tuple[str, float | None]] | None = None  # medians -> (text, limit)


def _ms(window: str, what: str) -> Callable[[Sample], float]:
    return lambda s: getattr(s.windows[window], what) / 1e6


def _count(window: str, what: str) -> Callable[[Sample], float]:
    return lambda s: getattr(s.windows[window], what)


def _role_cpu_s(window: str, prefix: str) -> Callable[[Sample], float]:
    return lambda s: sum(cpu for role, (cpu, _) in s.windows[window].roles.items()
                         if role.startswith(prefix)) / 1e9


def _times_best(factor: float, what: str) -> Callable[[dict], tuple[str, float | None]]:
    def goal(med):
        peers = [med[p] for p in PEERS if med.get(p) is not None]
        if not peers:
            return f"<= {factor:g} x {what} peer", None
        return f"<= {factor * min(peers):.4g} ({factor:g} x {what} peer)", factor * min(peers)
    return goal


def _at_most(peer: str, title: str) -> Callable[[dict], tuple[str, float | None]]:
    return lambda med: (f"<= {title}'s", med.get(peer))


def _exactly(limit: float) -> Callable[[dict], tuple[str, float | None]]:
    return lambda med: (f"{limit:g}", limit)


def figures(t) -> list[Figure]:
    burst = f"0-{t.steady_start:g} s"
    steady = f"{t.steady_start:g}-{t.steady_start + t.steady:g} s"
    return [
        Figure("static", "start-up, exec to load (s)", lambda s: s.startup, ".3f",
               _times_best(0.9, "faster")),
        Figure("static", "PSS, whole tree (MiB)", lambda s: s.pss_kib / 1024, ".1f",
               _times_best(0.7, "leaner")),
        Figure("static", "memory, whole tree alone (MiB)", lambda s: _mib(s.once_kib), ".1f",
               _times_best(0.7, "leaner")),
        Figure("static", "PSS, own process (MiB)", lambda s: s.own_pss_kib / 1024, ".1f"),
        Figure("static", f"burst after load, CPU tree (ms, {burst})", _ms("burst", "tree_cpu_ns"),
               ".1f", _at_most("minibrowser", "MiniBrowser")),
        Figure("static", f"burst after load, switches tree ({burst})",
               _count("burst", "tree_switches"), ".0f", _at_most("minibrowser", "MiniBrowser")),
        Figure("static", f"burst after load, CPU own process (ms, {burst})",
               _ms("burst", "own_cpu_ns"), ".1f"),
        Figure("static", f"burst after load, switches own process ({burst})",
               _count("burst", "own_switches"), ".0f"),
        Figure("static", f"steady idle, CPU tree (ms, {steady})", _ms("steady", "tree_cpu_ns"),
               ".1f", _at_most("minibrowser", "MiniBrowser")),
        Figure("static", f"steady idle, switches tree ({steady})",
               _count("steady", "tree_switches"), ".0f", _at_most("minibrowser", "MiniBrowser")),
        Figure("static", f"steady idle, CPU own process (ms, {steady})",
               _ms("steady", "own_cpu_ns"), ".3f", _exactly(0)),
        Figure("static", f"steady idle, wake-ups own process ({steady})",
               _count("steady", "own_switches"), ".0f", _exactly(0)),
        *_dashboard("dashboard", "dashboard", t),
        *[Figure("timeline", f"start-up step: exec to {step} (s)",
                 lambda s, step=step: s.steps.get(step), ".3f")
          for step in (*timeline.ORDER, "page requested")],
        Figure("timeline", "start-up step: exec to load (s)", lambda s: s.startup, ".3f",
               _times_best(0.9, "faster")),
        Figure("silent-portal", "start-up, a settings portal that never answers (s)",
               lambda s: s.startup, ".3f", _times_best(0.9, "faster")),
        *_dashboard("dashboard-flat", "dashboard without blurred shadows", t),
    ]


def _dashboard(scenario: str, title: str, t) -> list[Figure]:
    win = f"{t.window:g} s"
    figures = [
        Figure(scenario, f"{title}, CPU tree (s / {win})",
               lambda s: s.windows["dashboard"].tree_cpu_ns / 1e9, ".2f",
               _at_most("chromium", "Chromium")),
        Figure(scenario, f"{title}, CPU web content (s / {win})", _content_cpu_s, ".2f"),
        Figure(scenario, f"{title}, CPU own process (s / {win})",
               lambda s: s.windows["dashboard"].own_cpu_ns / 1e9, ".2f"),
    ]
    if scenario == "dashboard":
        figures += [
            Figure(scenario, f"{title}, PSS whole tree (MiB)", lambda s: s.pss_kib / 1024, ".1f",
                   _times_best(0.5, "leaner")),
            Figure(scenario, f"{title}, memory whole tree alone (MiB)",
                   lambda s: _mib(s.once_kib), ".1f", _times_best(0.5, "leaner")),
        ]
    figures.append(Figure(scenario, f"{title}, readings drawn (/ {win})", lambda s: s.drawn,
                          ".0f", lambda med: (f">= {t.window - 2:g} (keeps up)", t.window - 2)))
    return figures


def _mib(kib: int | None) -> float | None:
    return None if kib is None else kib / 1024


def _median(values) -> float | None:
    known = [v for v in values if v is not None]
    return statistics.median(known) if known else None


def _content_cpu_s(s: Sample) -> float:
    roles = s.windows["dashboard"].roles
    return sum(cpu for role, (cpu, _) in roles.items()
               if role.startswith("WebKitWebProces") or role.endswith(" renderer")) / 1e9


def valid(program: str, samples: list[Sample]) -> list[Sample]:
    """The client's runs count only where its web content ran sandboxed."""
    return [s for s in samples if program != "client" or s.sandboxed is True]


def sandbox_cell(samples: dict[str, list[Sample]], off_by_flag: dict[str, str | None]) -> str:
    parts = []
    for key in ("client", *PEERS):
        ss = samples.get(key) or []
        if off_by_flag.get(key):
            parts.append(off_by_flag[key])
        elif ss:
            parts.append(f"{sum(1 for s in ss if s.sandboxed)}/{len(ss)}")
        else:
            parts.append("-")
    return ", ".join(parts)


def fmt(value, layout: str) -> str:
    return "-" if value is None else format(value, layout)


def ratio(a, b) -> str:
    return "-" if a is None or b in (None, 0) else f"{a / b:.3g}"


def verdict(value, limit, below: bool = True) -> str:
    if value is None or limit is None:
        return "-"
    return "met" if (value <= limit if below else value >= limit) else "MISSED"


def scenario_rows(display: str, figure_list: list[Figure], scenario: str,
                  samples: dict[str, list[Sample]], off_by_flag: dict[str, str | None]
                  ) -> list[list[str]]:
    rows = []
    sandbox = sandbox_cell(samples, off_by_flag)
    counted = {key: valid(key, ss) for key, ss in samples.items()}
    client_invalid = bool(samples.get("client")) and not counted.get("client")
    for fig in figure_list:
        if fig.scenario != scenario:
            continue
        med = {key: _median(fig.value(s) for s in ss) for key, ss in counted.items()}
        c, m, ch = med.get("client"), med.get("minibrowser"), med.get("chromium")
        goal_text, limit = fig.goal(med) if fig.goal else ("no goal", None)
        below = not goal_text.startswith(">=")
        if client_invalid:
            client_cell, judged = "invalid", "invalid: client unsandboxed"
        else:
            client_cell = fmt(c, fig.layout)
            judged = verdict(c, limit, below) if fig.goal else "-"
        rows.append([display, sandbox, fig.name, client_cell, fmt(m, fig.layout),
                     fmt(ch, fig.layout), ratio(c, m), ratio(c, ch), goal_text, judged])
    return rows


def print_table(header: list[str], rows: list[list[str]], text_columns: int = 3) -> None:
    widths = [max(len(r[i]) for r in [header, *rows]) for i in range(len(header))]
    line = lambda r: "  ".join(c.ljust(w) if i < text_columns or i >= len(r) - 2 else c.rjust(w)  # noqa: E731
                               for i, (c, w) in enumerate(zip(r, widths))).rstrip()
    print(line(header))
    print("  ".join("-" * w for w in widths))
    for r in rows:
        print(line(r))
