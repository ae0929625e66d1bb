# SPDX-License-Identifier: MIT
"""Pieces of bench/run: the private display, the loopback probe, process-tree readings, the
in-process benchmark runner and the table."""
