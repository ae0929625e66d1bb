# SPDX-License-Identifier: MIT
"""Self-test of the process-tree readings: python3 -m unittest discover -s bench/harness"""

from __future__ import annotations

import os
import subprocess
import sys
import textwrap
import unittest
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent.parent))

from harness import proctree  # noqa: E402

# Starts a child that double-forks a grandchild away from it (as a crash handler does), then
# prints the grandchild's pid and waits to be ended.
_DOUBLE_FORK = textwrap.dedent("""
    import os, sys, time
    read_end, write_end = os.pipe()
    if os.fork() == 0:
        os.setsid()
        if os.fork() == 0:
            os.write(write_end, f"{os.getpid()}\\n".encode())
            time.sleep(300)
        os._exit(0)
    os.wait()
    print(os.read(read_end, 64).decode().strip(), flush=True)
    time.sleep(300)
""")


def _alive(pid: int) -> bool:
    try:
        with open(f"/proc/{pid}/stat") as f:
            return f.read().split(")")[-1].split()[0] != "Z"
    except OSError:
        return False


class TreeTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        if not proctree.become_subreaper():
            raise unittest.SkipTest("cannot become a child subreaper here")

    def start(self, tag: str | None, **popen) -> tuple[subprocess.Popen, int]:
        env = dict(os.environ)
        if tag is not None:
            env[proctree.TAG_VARIABLE] = tag
        root = subprocess.Popen([sys.executable, "-c", _DOUBLE_FORK], env=env,
                                stdout=subprocess.PIPE, text=True, **popen)
        self.addCleanup(root.stdout.close)
        self.addCleanup(root.wait)
        self.addCleanup(root.kill)
        orphan = int(root.stdout.readline())
        return root, orphan

    def test_counts_tagged_orphans_and_ends_them(self):
        root, orphan = self.start("run-1")
        tree = proctree.Tree(root.pid, set(), "run-1")
        # Reparented to us, not to the root: only the tag ties it to the run.
        self.assertEqual(proctree._parents()[orphan], os.getpid())
        self.assertIn(orphan, tree.pids())
        self.assertIn(root.pid, tree.pids())
        total, per = tree.pss_kib()
        self.assertGreater(per[root.pid], 0)
        self.assertEqual(total, sum(per.values()))
        proctree.end_tree(tree, timeout=10)
        root.wait(10)
        self.assertFalse(_alive(orphan))

    def test_leaves_out_other_runs_and_foreign_helpers(self):
        other_root, other_orphan = self.start("run-2")
        helper_root, helper_orphan = self.start(None)
        root, orphan = self.start("run-3")
        tree = proctree.Tree(root.pid, {helper_root.pid}, "run-3")
        pids = tree.pids()
        self.assertIn(orphan, pids)
        for pid in (other_root.pid, other_orphan, helper_root.pid, helper_orphan):
            self.assertNotIn(pid, pids)
        proctree.end_tree(tree, timeout=10)
        self.assertTrue(_alive(other_orphan) and _alive(helper_orphan))
        for pid in (other_orphan, helper_orphan):
            os.kill(pid, 9)
            os.waitpid(pid, 0)

    @unittest.skipUnless(os.geteuid() == 0, "page frame numbers are shown to root only")
    def test_memory_alone_counts_shared_pages_once(self):
        root, orphan = self.start("run-4")
        tree = proctree.Tree(root.pid, set(), "run-4")
        self.addCleanup(proctree.end_tree, tree, 10)

        def rss(pid):
            with open(f"/proc/{pid}/smaps_rollup") as f:
                return next(int(line.split()[1]) for line in f if line.startswith("Rss:"))

        # Both Pythons map the same interpreter and libraries: counted once, the tree holds
        # more than its largest process and less than every process's resident size added up.
        pids = tree.pids()
        alone = tree.resident_once_kib()
        self.assertEqual(len(pids), 2)
        self.assertGreater(alone, max(rss(pid) for pid in pids))
        self.assertLess(alone, sum(rss(pid) for pid in pids))

    def test_usage_delta_counts_new_processes_whole(self):
        before = {1: proctree.Usage(100, 5)}
        after = {1: proctree.Usage(150, 7), 2: proctree.Usage(30, 1)}
        delta = proctree.usage_delta(before, after)
        self.assertEqual((delta[1].cpu_ns, delta[1].switches), (50, 2))
        self.assertEqual((delta[2].cpu_ns, delta[2].switches), (30, 1))


if __name__ == "__main__":
    unittest.main()
