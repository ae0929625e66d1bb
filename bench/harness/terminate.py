# SPDX-License-Identifier: MIT
"""A bench ended by a signal (SIGTERM from a timeout, SIGHUP, Ctrl+C) leaves nothing running.

install() turns the first such signal into SystemExit in the main thread, so every finally block
ends what it started, ignores the signals that follow while that cleanup runs, sets STOP for
threads that measure, and at exit ends whatever is still below this process: the bench is a
child subreaper (proctree.become_subreaper), so a program that double-forked away from its
parent, or whose parent was killed, is still its descendant. run_child() runs a second bench
process (the Wayland rows, as another user) and hands it the signal instead of killing it, so it
ends its own programs first."""

from __future__ import annotations

import atexit
import os
import signal
import subprocess
import threading

from harness import proctree

STOP = threading.Event()
SIGNALS = (signal.SIGTERM, signal.SIGHUP, signal.SIGINT)


def _on_signal(number, _frame):
    for sig in SIGNALS:
        signal.signal(sig, signal.SIG_IGN)  # the cleanup itself is not cut short
    STOP.set()
    raise SystemExit(128 + number)


def install() -> None:
    for sig in SIGNALS:
        signal.signal(sig, _on_signal)
    atexit.register(sweep)


def descendants() -> set[int]:
    return proctree._descendants({os.getpid()}, proctree._parents()) - {os.getpid()}


def sweep(timeout: float = 10.0) -> set[int]:
    """Ends every process still below this one: SIGTERM, then SIGKILL after timeout; returns
    the pids it found."""
    found = descendants()
    if not found:
        return found
    proctree._signal_all(found, signal.SIGTERM)
    left = proctree._wait_gone(found, timeout)
    proctree._signal_all(left, signal.SIGKILL)
    proctree._wait_gone(left, timeout)
    late = descendants() - found  # started while ending
    proctree._signal_all(late, signal.SIGKILL)
    proctree._wait_gone(late, timeout)
    proctree._reap(found | late)
    return found | late


def run_child(argv: list[str], env: dict[str, str], grace: float = 120.0) -> int:
    """Runs argv to its end; when this process is told to stop (STOP, or SystemExit in the main
    thread) the child gets SIGTERM and up to grace seconds to end its own programs."""
    child = subprocess.Popen(argv, env=env, stdin=subprocess.DEVNULL)
    try:
        while child.poll() is None:
            if STOP.wait(0.5):
                break
    finally:
        if child.poll() is None:
            child.send_signal(signal.SIGTERM)
            try:
                child.wait(grace)
            except subprocess.TimeoutExpired:
                child.kill()
                child.wait()
    return child.returncode
