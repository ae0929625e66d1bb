# SPDX-License-Identifier: MIT
"""The steps of a start, seen from outside: when each kind of helper process of the measured
program first exists (the engine's network process, its sandbox, the web process; Chromium's
zygote, utility and renderer processes), from /proc every millisecond or so. Only processes
started after the program are looked at (a larger pid) and each one's parent is read once, so a
scan costs about a directory listing. A forked child carries its parent's name until it runs its
own program, so the kinds of the tree's few processes are read again on every scan."""

from __future__ import annotations

import os
import threading
import time

from harness import proctree

# The kinds of process that make a step, per program family, under the step's common name.
STEPS = {
    "WebKitNetworkPr": "network process",
    "bwrap": "sandbox",
    "WebKitWebProces": "web process",
    "chromium utility": "network process",  # the first utility is the network service
    "chromium zygote": "sandbox",
    "chromium renderer": "web process",
}
ORDER = ("network process", "sandbox", "web process")
INTERVAL = 0.001


class StepWatch:
    """Watches the tree below root from started (time.monotonic()) until stop(); steps maps each
    step's common name to its first time after started (s)."""

    def __init__(self, root: int, started: float, role, steps: dict[str, str] = STEPS):
        self._root = root
        self._started = started
        self._role = role  # pid -> kind of process (Program.role)
        self._steps = steps
        self._parents: dict[int, int] = {}  # pid -> ppid of every process read, in the tree or not
        self._tree: set[int] = {root}
        self.steps: dict[str, float] = {}
        self._stopped = threading.Event()
        self._thread = threading.Thread(target=self._watch, daemon=True)
        self._thread.start()

    def stop(self) -> dict[str, float]:
        self._stopped.set()
        self._thread.join()
        return self.steps

    def _watch(self) -> None:
        while not self._stopped.is_set():
            self._scan(time.monotonic() - self._started)
            self._stopped.wait(INTERVAL)

    def _scan(self, now: float) -> None:
        try:
            entries = os.listdir("/proc")
        except OSError:
            return
        for entry in entries:
            if not entry.isdigit():
                continue
            pid = int(entry)
            if pid <= self._root or pid in self._parents:
                continue
            try:
                with open(f"/proc/{pid}/stat", "rb") as f:
                    stat = f.read()
            except OSError:
                continue
            self._parents[pid] = int(stat[stat.rfind(b")") + 2:].split()[1])
        # Parents come before their children in pid order, save after a wrap-around.
        for pid in sorted(self._parents):
            if pid not in self._tree and self._parents[pid] in self._tree:
                self._tree.add(pid)
        for pid in self._tree - {self._root}:
            step = self._steps.get(self._role(pid))
            if step is not None and step not in self.steps:
                self.steps[step] = now
