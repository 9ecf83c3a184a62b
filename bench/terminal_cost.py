# SPDX-License-Identifier: MIT
"""What the checker sends to a terminal of 80 x 25 (xterm-256color, a
pseudo-terminal this script opens), read back through the tests' terminal
emulator:

- bytes per listed line when each line is an update of its own: tracks far
  apart in a sparse file, each gap taking several frames to walk;
- a file of 10,000 tracks: bytes sent and wall time (median of several
  runs) against the same run in plain output, and the final screen;
- side by side with `cat` of the same file, to /dev/null, into a pipe and
  on the pseudo-terminal: the 10,000 tracks and 65,535 tracks of 8 bytes
  (BENCH_BEFORE: the program before a change beside it)."""

import os
import pty
import statistics
import struct
import subprocess
import sys
import time

sys.path.insert(0, os.path.dirname(__file__))
sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "tests", "support"))
import bench_files  # noqa: E402
import pty_terminal  # noqa: E402
from vt_screen import Screen  # noqa: E402

CHECKER = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else "build/trkprobe")
FOLDER = sys.argv[2] if len(sys.argv) > 2 else "build/bench-files"
RUNS = int(os.environ.get("BENCH_RUNS", "5"))
# A gap between two tracks walks in at least this long: a few frames.
GAP_SECONDS = 0.04
LIMIT = (1 << 31) - (1 << 20)


def on_pty(argv):
    """Runs argv on a new pseudo-terminal of 80 x 25 started as a plain
    subprocess is (no fork of this interpreter, whose cost would weigh on
    the terminal's side alone): (wall time, status, bytes sent)."""
    master, slave = pty.openpty()
    pty_terminal.set_size(slave, 80, 25)
    start = time.monotonic()
    child = subprocess.Popen(argv, stdin=slave, stdout=slave, stderr=slave, start_new_session=True,
                             env=dict(os.environ, TERM="xterm-256color"))
    os.close(slave)
    data = bytearray()
    while chunk := pty_terminal.next_chunk(master):
        data += chunk
    status = child.wait()
    seconds = time.monotonic() - start
    os.close(master)
    return seconds, status, bytes(data)


def plain_seconds(path):
    start = time.monotonic()
    with open(os.devnull, "wb") as null:
        subprocess.run([CHECKER, path], stdin=subprocess.DEVNULL, stdout=null, check=False)
    return time.monotonic() - start


def walk_rate():
    """Bytes a second the checker walks where there is no track id."""
    size = 1 << 16
    while True:
        path = os.path.join(FOLDER, "gap.mid")
        with open(path, "wb") as f:
            f.write(bench_files.header(1))
            f.truncate(14 + size)
        seconds = plain_seconds(path)
        if seconds > 0.2 or size >= LIMIT // 2:
            # The quickest of three: gaps measured at the walk's best speed
            # take at least their time in every run.
            return size / min(seconds, plain_seconds(path), plain_seconds(path))
        size *= 4


def far_apart(path, tracks, gap):
    """`tracks` small tracks, each followed by `gap` bytes of a hole."""
    body = bench_files.track(bench_files.notes(1))
    with open(path, "wb") as f:
        f.write(bench_files.header(tracks))
        for i in range(tracks):
            f.write(body)
            f.seek(gap, os.SEEK_CUR)
        f.write(b"\0" * 8)
    return path


def lines_apart():
    rate = walk_rate()
    gap = int(rate * GAP_SECONDS)
    tracks = min(40, LIMIT // max(gap, 1))
    if tracks < 16:
        # The walk over a hole is fast: as many tracks as the size allows.
        tracks = 16
        gap = LIMIT // tracks - 64
    path = far_apart(os.path.join(FOLDER, "far-apart.mid"), tracks, gap)
    status, data = pty_terminal.run([CHECKER, path], timeout=600)
    screen = Screen(80, 25)
    screen.feed(data)
    pane = [s for s in screen.scrolls if (s[1], s[2]) == (11, 23)]
    sets = [r for r in screen.region_sets if (r[1], r[2]) == (11, 23)]
    # Each update that scrolls sets the pane's region once; a line is an
    # update of its own when its scroll is the only one after its region
    # set. Where the walk was quicker than measured, two lines may share an
    # update: those are left out of the bytes per line.
    starts = [r[0] for r in sets]
    def update_of(offset):
        return sum(1 for start in starts if start < offset)
    per_update = {}
    for scroll in pane:
        per_update.setdefault(update_of(scroll[0]), []).append(scroll)
    alone = {u for u, scrolls in per_update.items() if len(scrolls) == 1}
    costs = [b[0] - a[0] for a, b in zip(pane, pane[1:])
             if update_of(a[0]) in alone and update_of(b[0]) in alone]
    print(f"tracks far apart: {tracks} tracks, {gap:,} bytes walked between two "
          f"({gap / rate * 1000:.0f} ms at {rate / 1e6:.0f} MB/s), status {status}")
    print(f"  scrolled lines {len(pane)}, scroll region set {len(sets)} times (once an update), "
          f"{sum(len(per_update[u]) for u in alone)} lines an update of their own")
    if costs:
        print(f"  bytes per scrolled line: median {statistics.median(costs):.0f}, max {max(costs)}, "
              f"after the first {max(costs[1:]) if len(costs) > 1 else max(costs)}")


def ten_thousand():
    path = bench_files.cached(FOLDER, "many-tracks.mid", bench_files.many_tracks)
    # The two kinds of run take turns, so that a change in the machine's
    # speed during the measurement weighs on both alike.
    plains = []
    runs = []
    for _ in range(max(RUNS, 21)):
        plains.append(plain_seconds(path))
        runs.append(on_pty([CHECKER, path]))
    plain = statistics.median(plains)
    terminal = statistics.median(r[0] for r in runs)
    screen = Screen(80, 25)
    screen.feed(runs[0][2])
    length = len(bench_files.track(bench_files.notes(3))) - 8
    b = struct.pack(">I", length)
    expected = [f"  Trk {n:2d} length: {length:8d}    L4: {b[0]:3d} L3: {b[1]:3d} L2: {b[2]:3d} L1: {b[3]:3d}"
                for n in range(9989, 10001)] + ["  FILE OK!"]
    ok = [screen.text(y)[1:].rstrip(" ║") for y in range(11, 24)] == expected
    print(f"10,000 tracks: plain output {plain * 1000:.1f} ms, on the terminal {terminal * 1000:.1f} ms "
          f"({terminal / plain:.2f} times), {len(runs[0][2]):,} bytes, status {runs[0][1]}")
    print(f"  final screen: tracks 9989 to 10000 above FILE OK!: {'as expected' if ok else 'NOT as expected'}")


def dense_tracks(path):
    with open(path, "wb") as f:
        f.write(bench_files.header(65535))
        f.write(bench_files.track(b"") * 65535)


def run_into(argv, output):
    """Wall time of argv with its output to /dev/null, into a pipe that
    another process reads, or on the pseudo-terminal."""
    start = time.monotonic()
    if output == "pty":
        return on_pty(argv)[0]
    elif output == "pipe":
        reader = subprocess.Popen(["cat"], stdin=subprocess.PIPE, stdout=subprocess.DEVNULL)
        subprocess.run(argv, stdin=subprocess.DEVNULL, stdout=reader.stdin, check=False)
        reader.stdin.close()
        reader.wait()
    else:
        with open(os.devnull, "wb") as null:
            subprocess.run(argv, stdin=subprocess.DEVNULL, stdout=null, check=False)
    return time.monotonic() - start


def beside_cat():
    files = [("10,000 tracks", bench_files.cached(FOLDER, "many-tracks.mid", bench_files.many_tracks)),
             ("65,535 tracks of 8 bytes", bench_files.cached(FOLDER, "dense-65535.mid", dense_tracks))]
    programs = {"trkprobe": CHECKER}
    before = os.environ.get("BENCH_BEFORE")
    if before:
        programs["before"] = os.path.abspath(before)
    runs = max(RUNS, 31)
    outputs = ("null", "pipe", "pty")
    print()
    print(f"Beside `cat FILE > /dev/null` (median of {runs}, the runs taking turns): each run's wall time"
          " and its ratio to cat's")
    print("| file | program | to /dev/null | into a pipe (read by cat) | on a pty (80 x 25) |")
    print("|---|---|---|---|---|")
    for label, path in files:
        times = {(name, out): [] for name in programs for out in outputs}
        times["cat", "null"] = []
        for _ in range(runs):
            times["cat", "null"].append(run_into(["cat", path], "null"))
            for out in outputs:
                for name, program in programs.items():
                    times[name, out].append(run_into([program, path], out))
        m = {key: statistics.median(t) for key, t in times.items()}
        cat = m["cat", "null"]
        for name in programs:
            cells = " | ".join(f"{m[name, out] / cat:.2f} ({m[name, out] * 1000:.1f} ms)" for out in outputs)
            print(f"| {label} | {name} | {cells} |")
        print(f"| {label} | cat | 1.00 ({cat * 1000:.1f} ms) | | |")


def main():
    os.makedirs(FOLDER, exist_ok=True)
    lines_apart()
    ten_thousand()
    beside_cat()


if __name__ == "__main__":
    main()
