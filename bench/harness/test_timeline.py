# SPDX-License-Identifier: MIT
"""Self-test of the start-up steps seen from /proc: python3 -m unittest discover -s bench/harness"""

from __future__ import annotations

import subprocess
import sys
import textwrap
import time
import unittest
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent.parent))

from harness import proctree, timeline  # noqa: E402

DELAY = 0.3
# A child that runs on under its parent's name for a while before it becomes `head`, and a
# grandchild below it that is `cat` from the start; both end when their input ends.
_TREE = textwrap.dedent(f"""
    import os, sys, time
    if os.fork() == 0:
        time.sleep({DELAY})
        if os.fork() == 0:
            os.execvp("cat", ["cat"])
        os.execvp("head", ["head", "-c", "1"])
    print("forked", flush=True)
    sys.stdin.read()
""")


class StepWatchTest(unittest.TestCase):

    def test_a_step_counts_from_when_the_process_becomes_its_kind(self):
        started = time.monotonic()
        root = subprocess.Popen([sys.executable, "-c", _TREE], stdin=subprocess.PIPE,
                                stdout=subprocess.PIPE, text=True)
        self.addCleanup(root.wait)
        self.addCleanup(root.stdin.close)
        watch = timeline.StepWatch(root.pid, started, proctree.process_name,
                                   {"head": "child", "cat": "grandchild"})
        # A process of the same kind outside the tree, started after the root.
        outsider = subprocess.Popen(["cat"], stdin=subprocess.PIPE)
        self.addCleanup(outsider.wait)
        self.addCleanup(outsider.stdin.close)
        self.assertEqual(root.stdout.readline().strip(), "forked")
        deadline = time.monotonic() + 20
        while len(watch.steps) < 2 and time.monotonic() < deadline:
            time.sleep(0.01)  # the watch's thread fills the steps in
        steps = watch.stop()
        self.assertEqual(set(steps), {"child", "grandchild"}, steps)
        self.assertGreaterEqual(min(steps.values()), DELAY, steps)


if __name__ == "__main__":
    unittest.main()
