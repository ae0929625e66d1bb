# SPDX-License-Identifier: MIT
"""Sizes on disk: the stripped client, its Debian package, the peers' installed packages."""

from __future__ import annotations

import subprocess
import tempfile
from pathlib import Path


def stripped_size(path: Path) -> int | None:
    with tempfile.TemporaryDirectory(prefix="vask-bench-strip-") as tmp:
        out = Path(tmp) / path.name
        done = subprocess.run(["strip", "--strip-all", "-o", str(out), str(path)],
                              capture_output=True)
        return out.stat().st_size if done.returncode == 0 else None


def installed_kib(package: str) -> int | None:
    done = subprocess.run(["dpkg-query", "-W", "-f=${Installed-Size}", package],
                          capture_output=True, text=True)
    text = done.stdout.strip()
    return int(text) if done.returncode == 0 and text.isdigit() else None


def build_package(build_dir: Path) -> tuple[int | None, int | None, str]:
    """cpack -G DEB from the build directory into a scratch directory: (Installed-Size KiB,
    .deb bytes, note)."""
    with tempfile.TemporaryDirectory(prefix="vask-bench-deb-") as tmp:
        done = subprocess.run(["cpack", "-G", "DEB", "-B", tmp], cwd=build_dir,
                              capture_output=True, text=True, timeout=600)
        # Where the final copy lands depends on the output prefix the project sets; the one
        # under _CPack_Packages is the same file.
        debs = sorted(Path(tmp).rglob("*.deb"))
        if done.returncode != 0 or not debs:
            tail = (done.stderr or done.stdout).strip().splitlines()[-2:]
            return None, None, "cpack failed: " + " | ".join(tail)
        field = subprocess.run(["dpkg-deb", "-f", str(debs[0]), "Installed-Size"],
                               capture_output=True, text=True)
        size = field.stdout.strip()
        return (int(size) if size.isdigit() else None), debs[0].stat().st_size, debs[0].name
