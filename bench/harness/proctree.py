# SPDX-License-Identifier: MIT
"""Readings of a whole process tree from /proc: who belongs to it, PSS, CPU time, context switches.

The bench process makes itself a child subreaper, so helpers that double-fork away from their
parent (Chromium's crash handler, for one) are reparented to it instead of to init; ``Tree``
counts such an orphan when its environment carries the run's tag (TAG_VARIABLE), which the
measured program and everything it starts inherit and the desktop's own services do not.
"""

from __future__ import annotations

import array
import ctypes
import os
import select
import signal
import time
from dataclasses import dataclass

_PR_SET_CHILD_SUBREAPER = 36
TAG_VARIABLE = "VASK_BENCH_RUN"


def become_subreaper() -> bool:
    libc = ctypes.CDLL(None, use_errno=True)
    return libc.prctl(_PR_SET_CHILD_SUBREAPER, 1, 0, 0, 0) == 0


def _parents(sessions: dict[int, int] | None = None) -> dict[int, int]:
    """pid -> parent pid of every process visible now (and pid -> session id into sessions)."""
    parents: dict[int, int] = {}
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            with open(f"/proc/{entry}/stat", "rb") as f:
                stat = f.read()
        except OSError:
            continue
        # The command name may hold spaces and parentheses: the fields start after the last ')'.
        fields = stat[stat.rfind(b")") + 2:].split()
        parents[int(entry)] = int(fields[1])
        if sessions is not None:
            sessions[int(entry)] = int(fields[3])
    return parents


def _descendants(roots: set[int], parents: dict[int, int]) -> set[int]:
    children: dict[int, list[int]] = {}
    for pid, ppid in parents.items():
        children.setdefault(ppid, []).append(pid)
    found: set[int] = set()
    stack = [pid for pid in roots if pid in parents]
    while stack:
        pid = stack.pop()
        if pid in found:
            continue
        found.add(pid)
        stack.extend(children.get(pid, ()))
    return found


def _has_tag(pid: int, tag: bytes) -> bool:
    try:
        with open(f"/proc/{pid}/environ", "rb") as f:
            return tag in f.read().split(b"\0")
    except OSError:
        return False


def process_name(pid: int) -> str:
    try:
        with open(f"/proc/{pid}/comm") as f:
            return f.read().strip()
    except OSError:
        return "?"


@dataclass
class Usage:
    cpu_ns: int = 0
    switches: int = 0


class Tree:
    """The processes of one measured program: its root, everything below it, and orphans
    reparented to this (subreaper) process that carry the run's tag. ``foreign`` are the pids
    of this bench's own helpers (X server, window manager, bus), never counted."""

    def __init__(self, root: int, foreign: set[int], tag: str):
        self.root = root
        self.foreign = set(foreign)
        self.tag = f"{TAG_VARIABLE}={tag}".encode()
        self.seen: set[int] = {root}

    def pids(self) -> set[int]:
        sessions: dict[int, int] = {}
        parents = _parents(sessions)
        me = os.getpid()
        roots = {self.root}
        roots |= {pid for pid, ppid in parents.items()
                  if ppid == me and pid not in self.foreign and pid not in self.seen
                  and _has_tag(pid, self.tag)}
        roots |= {pid for pid in self.seen if pid in parents}
        # What the bus activates for the desktop (the accessibility bus) double-forks into the
        # bus's session and is reparented here too; it serves every program, not this one.
        excluded = _descendants(self.foreign | {pid for pid, sid in sessions.items()
                                                if sid in self.foreign}, parents)
        live = _descendants(roots, parents) - excluded
        self.seen |= live
        return live

    def pss_kib(self) -> tuple[int, dict[int, int]]:
        """PSS summed over the tree, and per process."""
        per: dict[int, int] = {}
        for pid in self.pids():
            try:
                with open(f"/proc/{pid}/smaps_rollup") as f:
                    for line in f:
                        if line.startswith("Pss:"):
                            per[pid] = int(line.split()[1])
                            break
            except OSError:
                continue  # gone, or a kernel thread
        return sum(per.values()), per

    def resident_once_kib(self) -> int | None:
        """The tree's resident pages, each counted once however many of its processes map it:
        what its PSS would sum to with nothing else running. PSS alone drops whenever other
        programs on the machine map the same library pages (other WebKit programs, say).
        None without root: the page map hides frame numbers from everyone else."""
        if os.geteuid() != 0:
            return None
        frames: set[int] = set()
        for pid in self.pids():
            try:
                frames |= _resident_frames(pid)
            except OSError:
                continue  # gone, a kernel thread, or no right to read its page map
        return len(frames) * (os.sysconf("SC_PAGE_SIZE") // 1024)

    def usage(self) -> dict[int, Usage]:
        """CPU time (ns, from schedstat) and context switches per process, summed over its
        threads alive now."""
        out: dict[int, Usage] = {}
        for pid in self.pids():
            out[pid] = process_usage(pid)
        return out


def _resident_frames(pid: int) -> set[int]:
    """Page frame numbers of the process's resident pages (the page map shows them to root)."""
    ranges = []
    with open(f"/proc/{pid}/smaps") as f:
        for line in f:
            head = line.split(None, 1)[0]
            if "-" in head and not head.endswith(":"):
                start, end = (int(x, 16) for x in head.split("-"))
            elif head == "Rss:" and line.split()[1] != "0":
                ranges.append((start, end))  # unpopulated reservations are skipped
    page = os.sysconf("SC_PAGE_SIZE")
    frames: set[int] = set()
    fd = os.open(f"/proc/{pid}/pagemap", os.O_RDONLY)
    try:
        for start, end in ranges:
            entries = array.array("Q")
            entries.frombytes(os.pread(fd, (end - start) // page * 8, start // page * 8))
            frames.update(e & _PFN_MASK for e in entries if e >> 63)
    finally:
        os.close(fd)
    frames.discard(0)  # without the right to see frame numbers every one reads as 0
    return frames


_PFN_MASK = (1 << 55) - 1


def process_usage(pid: int) -> Usage:
    usage = Usage()
    try:
        tids = os.listdir(f"/proc/{pid}/task")
    except OSError:
        return usage
    for tid in tids:
        base = f"/proc/{pid}/task/{tid}"
        try:
            with open(f"{base}/schedstat") as f:
                usage.cpu_ns += int(f.read().split()[0])
            with open(f"{base}/status") as f:
                for line in f:
                    if line.startswith(("voluntary_ctxt_switches:",
                                        "nonvoluntary_ctxt_switches:")):
                        usage.switches += int(line.split()[1])
        except (OSError, IndexError, ValueError):
            continue
    return usage


def usage_delta(before: dict[int, Usage], after: dict[int, Usage]) -> dict[int, Usage]:
    """What each process used between two readings (a process born in between counts whole;
    threads that ended in between are not seen)."""
    delta: dict[int, Usage] = {}
    for pid, end in after.items():
        start = before.get(pid, Usage())
        delta[pid] = Usage(max(0, end.cpu_ns - start.cpu_ns),
                           max(0, end.switches - start.switches))
    return delta


def _signal_all(pids, sig: int) -> None:
    for pid in pids:
        try:
            os.kill(pid, sig)
        except ProcessLookupError:
            pass


def _wait_gone(pids: set[int], timeout: float) -> set[int]:
    """Waits on pidfds until every pid has ended; returns those still running at the timeout."""
    fds: dict[int, int] = {}
    for pid in pids:
        try:
            fds[os.pidfd_open(pid)] = pid
        except OSError:
            continue  # already gone
    deadline = time.monotonic() + timeout
    try:
        while fds:
            remaining = deadline - time.monotonic()
            if remaining <= 0:
                break
            ready, _, _ = select.select(list(fds), [], [], remaining)
            for fd in ready:
                del fds[fd]
                os.close(fd)
    finally:
        left = set(fds.values())
        for fd in fds:
            os.close(fd)
    return left


def _reap(pids: set[int]) -> None:
    for pid in pids:
        try:
            os.waitpid(pid, os.WNOHANG)
        except ChildProcessError:
            pass


def end_tree(tree: Tree, timeout: float = 10.0) -> None:
    """SIGTERM to every process of the tree, SIGKILL to what is left after timeout, and the
    zombies that became ours reaped."""
    pids = tree.pids()
    _signal_all(pids, signal.SIGTERM)
    left = _wait_gone(pids, timeout)
    _signal_all(left, signal.SIGKILL)
    _wait_gone(left, timeout)
    # Anything the tree started while ending (or that we could not see) goes too.
    late = tree.pids() - pids
    _signal_all(late, signal.SIGKILL)
    _wait_gone(late, timeout)
    _reap(pids | late | {tree.root})
