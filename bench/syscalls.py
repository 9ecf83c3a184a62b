# SPDX-License-Identifier: MIT
"""System calls of the checker, counted with strace: per 4,096 bytes of a
walked region, and for a whole run on a small well-formed file (start-up and
screen included), in plain output and on a terminal."""

import collections
import os
import re
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.dirname(__file__))
import bench_files  # noqa: E402
from pty_run import run_on_terminal  # noqa: E402

CHECKER = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else "build/trkprobe")


def counts(argv, terminal=False):
    """System calls by name of one run of argv under strace."""
    with tempfile.NamedTemporaryFile(prefix="trkprobe-strace-") as log:
        command = ["strace", "-f", "-qq", "-o", log.name] + argv
        if terminal:
            run_on_terminal(command)
        else:
            # Into a regular file, whose output is held as a pipe's is.
            with tempfile.TemporaryFile(prefix="trkprobe-out-") as out:
                subprocess.run(command, stdout=out, check=False)
        names = collections.Counter()
        for line in open(log.name, errors="replace"):
            m = re.match(r"^\d+\s+(\w+)\(", line)
            if m:
                names[m.group(1)] += 1
        return names


def per_page_walked(work):
    small = bench_files.walk_after_track(os.path.join(work, "walk4m.mid"), 4 << 20)
    large = bench_files.walk_after_track(os.path.join(work, "walk8m.mid"), 8 << 20)
    a, b = counts([CHECKER, small]), counts([CHECKER, large])
    pages = (4 << 20) / 4096
    extra = {name: (b[name] - a[name]) / pages for name in set(a) | set(b) if b[name] != a[name]}
    print("System calls per 4,096 bytes walked (8 MiB against 4 MiB walked without a track id):")
    for name, per in sorted(extra.items()):
        print(f"  {name:10s} {per:.3f}")
    print(f"  all        {sum(extra.values()):.3f}")


def whole_run(work):
    path = bench_files.cached(work, "two.mid", lambda p: open(p, "wb").write(
        bench_files.header(2) + bench_files.track(bench_files.notes(2)) + bench_files.track(b"")))
    size = os.path.getsize(path)
    for label, terminal in (("plain output into a file", False), ("on a terminal (80 x 25)", True)):
        c = counts([CHECKER, path], terminal)
        total = sum(c.values())
        print(f"Whole run on a well-formed file of {size} bytes, {label}: {total} calls")
        print("  " + ", ".join(f"{n} {k}" for n, k in sorted(((k, n) for n, k in c.items()), reverse=True)))


if __name__ == "__main__":
    with tempfile.TemporaryDirectory(prefix="trkprobe-bench-") as work:
        per_page_walked(work)
        whole_run(work)
