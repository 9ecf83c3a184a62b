# SPDX-License-Identifier: MIT
"""Running a command on a pseudo-terminal of 80 x 25, as on a user's
terminal: its wall time, peak memory and the bytes it sends."""

import os
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "tests", "support"))
import pty_terminal  # noqa: E402


def run_on_terminal(argv, term="xterm-256color"):
    """Runs argv with standard input and output on a new pseudo-terminal;
    returns (status, seconds, peak KiB of the child, bytes it sent)."""
    start = time.monotonic()
    status, data, usage = pty_terminal.run_with_usage(argv, term=term, timeout=600)
    return status, time.monotonic() - start, usage.ru_maxrss, len(data)
