# SPDX-License-Identifier: MIT
"""Wall time and peak memory of whole runs, median of several, for a file of
10,000 tracks and a file of about 100 MB of large tracks, in plain output
and on a terminal (with the bytes sent to it), and the same files read by
midicsv, the nearest command a user would otherwise run, as a ratio."""

import os
import resource
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(__file__))
import bench_files  # noqa: E402
from pty_run import run_on_terminal  # noqa: E402

CHECKER = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else "build/trkprobe")
FOLDER = sys.argv[2] if len(sys.argv) > 2 else "build/bench-files"
RUNS = int(os.environ.get("BENCH_RUNS", "5"))


def measured(argv):
    """argv under GNU time, which notes the program's own peak memory (a
    child of this interpreter would count the interpreter's pages too), and
    the file it notes it in."""
    note = tempfile.NamedTemporaryFile(prefix="trkprobe-time-", delete=False)
    note.close()
    return ["/usr/bin/time", "-q", "-f", "%M", "-o", note.name] + argv, note.name


def peak_kib(note):
    with open(note) as f:
        kib = int(f.read().split()[-1])
    os.unlink(note)
    return kib


def run_plain(argv):
    """(status, seconds, peak KiB) of one run with output to /dev/null."""
    command, note = measured(argv)
    start = time.monotonic()
    with open(os.devnull, "wb") as null:
        status = subprocess.run(command, stdin=subprocess.DEVNULL, stdout=null).returncode
    return status, time.monotonic() - start, peak_kib(note)


def run_terminal(argv):
    """(status, seconds, peak KiB, bytes sent) of one run on a terminal."""
    command, note = measured(argv)
    status, seconds, _, sent = run_on_terminal(command)
    return status, seconds, peak_kib(note), sent


def median_of(runs, make):
    results = [make() for _ in range(runs)]
    statuses = {r[0] for r in results}
    return (statuses, statistics.median(r[1] for r in results),
            statistics.median(r[2] for r in results), results[0][3:] if len(results[0]) > 3 else ())


def row(label, statuses, seconds, kib, extra=""):
    print(f"| {label} | {seconds * 1000:.1f} ms | {kib / 1024:.1f} MiB | {extra} | {sorted(statuses)} |")


def main():
    os.makedirs(FOLDER, exist_ok=True)
    files = [("10,000 tracks", bench_files.cached(FOLDER, "tracks10k.mid", bench_files.many_tracks)),
             ("100 MB of large tracks", bench_files.cached(FOLDER, "large100mb.mid", bench_files.large_tracks))]
    print(f"machine: {os.cpu_count()} cores; median of {RUNS} runs each")
    print("| run | wall time | peak memory | bytes to the terminal | exit status |")
    print("|---|---|---|---|---|")
    checker_times = {}
    for name, path in files:
        size = os.path.getsize(path)
        s, t, m, _ = median_of(RUNS, lambda: run_plain([CHECKER, path]))
        checker_times[name] = t
        row(f"trkprobe, {name} ({size:,} bytes), plain output", s, t, m)
        s, t, m, extra = median_of(RUNS, lambda: run_terminal([CHECKER, path]))
        row(f"trkprobe, {name}, on a terminal", s, t, m, f"{extra[0]:,}")
    peer = shutil.which("midicsv")
    if peer is None:
        print("midicsv is not installed: no comparison")
        return
    for name, path in files:
        s, t, m, _ = median_of(max(1, RUNS // 2), lambda: run_plain([peer, path]))
        row(f"midicsv, {name}, to /dev/null", s, t, m, "")
        print(f"| ratio of wall times, trkprobe (plain) to midicsv, {name} | {checker_times[name] / t:.3g} | | | |")


if __name__ == "__main__":
    resource.setrlimit(resource.RLIMIT_CORE, (0, 0))
    main()
