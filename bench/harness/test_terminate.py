# SPDX-License-Identifier: MIT
"""A bench stopped by SIGTERM (a timeout) leaves nothing running: bench/run with a stand-in
client on the X11 display, stopped while the client loads and while it is measured, and a
second bench process (as bench/run starts one for the Wayland rows) stopped through its
parent. python3 -m unittest discover -s bench/harness"""

from __future__ import annotations

import os
import shutil
import signal
import subprocess
import sys
import tempfile
import textwrap
import time
import unittest
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent.parent))

from harness import proctree  # noqa: E402

BENCH = Path(__file__).resolve().parent.parent
TIMEOUT = 60.0

# Stands in for the client: writes its pid and that of a helper it double-forks into a session
# of its own (as a crash handler does), reports the page loaded when asked to, then waits to be
# ended.
_FAKE_CLIENT = textwrap.dedent("""\
    #!{python}
    import os, sys, time, urllib.parse, urllib.request
    out = {out!r}
    read_end, write_end = os.pipe()
    if os.fork() == 0:
        os.setsid()
        if os.fork() == 0:
            os.write(write_end, str(os.getpid()).encode())
            time.sleep(3600)
        os._exit(0)
    os.wait()
    helper = os.read(read_end, 64).decode()
    if {report!r}:
        url = urllib.parse.urlsplit(os.environ["VASK_OPS_APP_URL"])
        urllib.request.urlopen(urllib.request.Request(
            f"http://{{url.netloc}}/loaded?{{url.query}}", data=b"0", method="POST"), timeout=30)
    with open(out + ".tmp", "w") as f:
        f.write(f"{{os.getpid()}} {{helper}}\\n")
    os.rename(out + ".tmp", out)
    time.sleep(3600)
""")


def _alive(pid: int) -> bool:
    try:
        with open(f"/proc/{pid}/stat") as f:
            return f.read().rsplit(")", 1)[1].split()[0] != "Z"
    except OSError:
        return False


def _wait(predicate, what: str, timeout: float = TIMEOUT):
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        value = predicate()
        if value:
            return value
        time.sleep(0.1)
    raise AssertionError(f"timed out after {timeout:.0f} s waiting for {what}")


def _below(root: int) -> set[int]:
    return proctree._descendants({root}, proctree._parents()) - {root}


class TerminateTest(unittest.TestCase):
    def setUp(self):
        self.dir = Path(tempfile.mkdtemp(prefix="vask-bench-term-"))
        self.addCleanup(shutil.rmtree, self.dir, True)

    def start(self, argv: list[str]) -> subprocess.Popen:
        bench = subprocess.Popen(argv, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                                 stderr=subprocess.DEVNULL, start_new_session=True)
        self.addCleanup(lambda: bench.poll() is None and os.killpg(bench.pid, signal.SIGKILL))
        return bench

    def stop_and_check(self, bench: subprocess.Popen, pids: set[int]) -> None:
        self.assertTrue(pids)
        bench.send_signal(signal.SIGTERM)
        try:
            bench.wait(TIMEOUT)
        except subprocess.TimeoutExpired:
            self.fail(f"the bench did not end within {TIMEOUT:.0f} s of SIGTERM")
        try:
            left = {pid: proctree.process_name(pid) for pid in pids if _alive(pid)}
        finally:
            for pid in pids:  # whatever the outcome, nothing stays behind the test either
                try:
                    os.kill(pid, signal.SIGKILL)
                except ProcessLookupError:
                    pass
        self.assertEqual(left, {}, "still running after the bench ended")

    @unittest.skipUnless(shutil.which("Xvfb") and shutil.which("openbox")
                         and shutil.which("dbus-daemon"), "needs Xvfb, openbox and dbus-daemon")
    def test_bench_run_ends_what_it_started(self):
        for when, report in (("while the client loads", False), ("while it is measured", True)):
            with self.subTest(when):
                out = self.dir / f"pids-{report}"
                client = self.dir / f"client-{report}"
                client.write_text(_FAKE_CLIENT.format(python=sys.executable, out=str(out),
                                                      report=report))
                client.chmod(0o755)
                bench = self.start([sys.executable, str(BENCH / "run"), "--display", "x11",
                                    "--no-build", "--skip-inprocess", "--only", "client",
                                    "--scenario", "static", "--runs", "1",
                                    "--client", str(client)])
                _wait(out.exists, "the stand-in client to start")
                fake, helper = (int(p) for p in out.read_text().split())
                # Everything below the bench now: the display server, its window manager, the
                # run's session bus, the client and the helper it double-forked away.
                pids = _below(bench.pid) | {fake, helper}
                names = {proctree.process_name(pid) for pid in pids}
                self.assertTrue({"Xvfb", "dbus-daemon"} <= names, names)
                self.stop_and_check(bench, pids)

    def test_second_bench_process_ends_its_own_programs(self):
        # The parent hands SIGTERM on to the second process, which ends its helper on the way
        # out; killing the second process outright would leave the helper running.
        out = self.dir / "helper"
        child = textwrap.dedent(f"""\
            import subprocess, sys, time
            sys.path.insert(0, {str(BENCH)!r})
            from harness import terminate
            terminate.install()
            helper = subprocess.Popen(["sleep", "3600"], start_new_session=True)
            open({str(out)!r}, "w").write(str(helper.pid))
            try:
                time.sleep(3600)
            finally:
                helper.terminate()
                helper.wait()
        """)
        parent = textwrap.dedent(f"""\
            import sys
            sys.path.insert(0, {str(BENCH)!r})
            from harness import terminate
            terminate.install()
            terminate.run_child([sys.executable, "-c", {child!r}], {{}})
        """)
        bench = self.start([sys.executable, "-c", parent])
        helper = int(_wait(lambda: out.exists() and out.read_text(), "the helper to start"))
        self.stop_and_check(bench, _below(bench.pid) | {helper})


if __name__ == "__main__":
    unittest.main()
