# SPDX-License-Identifier: MIT
"""The cost goals, each a ratio of wall times against the floor of the same
work, measured side by side in one run: the commands of a comparison take
turns in random order, and every program is timed from a copy made the same
way (where a binary lies in the page cache moves its start by a tenth).

    python3 bench/cost_goals.py CHECKER FLOOR_EMPTY FLOOR_WALK [FOLDER]

The floors are the benchmark's own static programs at -O2: an empty C
program (the start), `dd bs=4096` of the checker's own captured output into
the same sink (output), and a C program of one 8-byte pread a chunk header
(walks of valid files). BENCH_RUNS sets the runs of each command (21)."""

import os
import random
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(__file__))
sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "tests", "support"))
import bench_files  # noqa: E402
import pty_terminal  # noqa: E402

RUNS = int(os.environ.get("BENCH_RUNS", "21"))


def spawn(argv, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, pty_size=None, reader=None):
    """Runs argv once: (seconds, 0). On a new
    pseudo-terminal of pty_size (width, height), read to its end; into a
    pipe read by `reader` (a command) to its end."""
    if pty_size is not None:
        master, slave = os.openpty()
        pty_terminal.set_size(slave, *pty_size)
        start = time.monotonic()
        child = subprocess.Popen(argv, stdin=slave, stdout=slave, stderr=slave, start_new_session=True,
                                 env=dict(os.environ, TERM="xterm-256color"))
        os.close(slave)
        while pty_terminal.next_chunk(master):
            pass
        _, _, usage = os.wait4(child.pid, 0)
        seconds = time.monotonic() - start
        child.returncode = 0
        os.close(master)
        return seconds, usage.ru_maxrss
    if reader is not None:
        start = time.monotonic()
        first = subprocess.Popen(argv, stdin=stdin, stdout=subprocess.PIPE)
        second = subprocess.Popen(reader, stdin=first.stdout, stdout=subprocess.DEVNULL)
        first.stdout.close()
        _, _, usage = os.wait4(first.pid, 0)
        first.returncode = 0
        second.wait()
        return time.monotonic() - start, usage.ru_maxrss
    start = time.monotonic()
    child = subprocess.Popen(argv, stdin=stdin, stdout=stdout)
    _, _, usage = os.wait4(child.pid, 0)
    child.returncode = 0
    return time.monotonic() - start, usage.ru_maxrss


def peak_mib(argv, pty_size):
    """The program's own peak memory on a pseudo-terminal of pty_size, as
    GNU time notes it (the child of this interpreter would count the
    interpreter's pages it had before its exec)."""
    with tempfile.NamedTemporaryFile(prefix="trkprobe-time-") as note:
        spawn(["/usr/bin/time", "-q", "-f", "%M", "-o", note.name] + argv, pty_size=pty_size)
        with open(note.name) as f:
            return int(f.read().split()[-1]) / 1024


def side_by_side(runs, **commands):
    """Each named command (a function of no arguments giving (seconds, _))
    run `runs` times, all taking turns in random order: the median seconds
    of each (and of the second figure)."""
    results = {name: [] for name in commands}
    order = [name for name in commands for _ in range(runs)]
    random.shuffle(order)
    for name in order:
        results[name].append(commands[name]())
    return {name: (statistics.median(r[0] for r in got), statistics.median(r[1] for r in got))
            for name, got in results.items()}


def copy_program(path, folder):
    """A copy of the program in folder, made as every other is."""
    copy = os.path.join(folder, os.path.basename(path))
    shutil.copy(path, copy)
    return copy


def tracks_file(path, count, length):
    """A valid file of `count` tracks of `length` zero bytes each."""
    with open(path, "wb") as f:
        f.write(bench_files.header(count))
        chunk = b"MTrk" + length.to_bytes(4, "big") + bytes(length)
        for _ in range(count):
            f.write(chunk)
    return path


def row(what, seconds, floor, goal, extra=""):
    ratio = seconds / floor
    print(f"| {what} | {seconds * 1000:.2f} ms | {floor * 1000:.2f} ms | {ratio:.2f} | {goal} | {extra} |")
    return ratio


def main():
    checker_path, empty_path, walk_path = sys.argv[1:4]
    folder = sys.argv[4] if len(sys.argv) > 4 else "build/bench-files"
    os.makedirs(folder, exist_ok=True)
    programs = tempfile.mkdtemp(prefix="trkprobe-goals-")
    try:
        checker = copy_program(checker_path, programs)
        empty = copy_program(empty_path, programs)
        walk = copy_program(walk_path, programs)
        dd = copy_program(shutil.which("dd"), programs)
        small = tracks_file(os.path.join(programs, "small.mid"), 2, 16)
        dense = bench_files.cached(folder, "dense65535.mid", tracks_file, 65535, 0)
        ten_k = bench_files.cached(folder, "tracks10k.mid", bench_files.many_tracks)
        big = bench_files.cached(folder, "valid256mib.mid", tracks_file, 8394, (256 << 20) // 8394 - 8)
        captured = os.path.join(programs, "dense.out")
        with open(captured, "wb") as out:
            subprocess.run([checker, dense], stdout=out, check=False)
        for path in (dense, big, captured):
            with open(path, "rb") as f:
                while f.read(1 << 20):
                    pass
        print(f"machine: {os.cpu_count()} cores; median of {RUNS} runs each, taking turns")
        print()
        print("| run | checker | floor | ratio | goal | |")
        print("|---|---|---|---|---|---|")
        got = side_by_side(RUNS, huge=lambda: spawn([checker, small], pty_size=(1000, 1000)),
                           normal=lambda: spawn([checker, small], pty_size=(80, 25)))
        huge_mib, normal_mib = peak_mib([checker, small], (1000, 1000)), peak_mib([checker, small], (80, 25))
        row("a small file on a 1000 x 1000 pty, against the same on 80 x 25", got["huge"][0], got["normal"][0],
            "1.5", f"peak {huge_mib:.1f} MiB (goal 4), at 80 x 25 {normal_mib:.1f} MiB")
        got = side_by_side(RUNS, checker=lambda: spawn([checker, small], pty_size=(80, 25)),
                           floor=lambda: spawn([empty], pty_size=(80, 25)))
        row("start on an 80 x 25 pty, against the empty program there", got["checker"][0], got["floor"][0], "1.4")
        cat = ["cat"]
        got = side_by_side(RUNS, checker=lambda: spawn([checker, dense], reader=cat),
                           floor=lambda: spawn([dd, f"if={captured}", "bs=4096", "status=none"], reader=cat))
        row("65,535 tracks into a pipe read by cat, against dd bs=4096 of its output", got["checker"][0],
            got["floor"][0], "1.5")
        got = side_by_side(RUNS, checker=lambda: spawn([checker, dense]),
                           floor=lambda: spawn([dd, f"if={captured}", "bs=4096", "status=none", "of=/dev/null"]))
        row("65,535 tracks into /dev/null, against dd bs=4096 of its output", got["checker"][0], got["floor"][0],
            "1.5")
        got = side_by_side(RUNS, checker=lambda: spawn([checker, big]), floor=lambda: spawn([walk, big]))
        row("a valid 256 MiB file of 8,394 tracks, against one pread a chunk header", got["checker"][0],
            got["floor"][0], "1.5")
        got = side_by_side(RUNS, terminal=lambda: spawn([checker, ten_k], pty_size=(80, 25)),
                           plain=lambda: spawn([checker, ten_k]))
        row("10,000 tracks on an 80 x 25 pty, against plain output into /dev/null", got["terminal"][0],
            got["plain"][0], "1.3")
    finally:
        shutil.rmtree(programs, True)


if __name__ == "__main__":
    main()
