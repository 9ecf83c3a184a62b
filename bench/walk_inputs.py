# SPDX-License-Identifier: MIT
"""The walk over inputs of every kind beside `cat` reading the same file:
bytes that each begin an id, an id's first bytes without the id, real track
data walked byte by byte, random bytes and tracks as dense as they come;
and a file on a slow share (the tests' FUSE share, each read answered after
10 ms, the kernel's read-ahead on) beside `cat` and `dd bs=1M`. Medians of
21 runs (medians of 5 moved by a tenth of the ratio between runs), the
commands taking turns after one untimed run each, and of 5 on the share;
output to /dev/null."""

import os
import random
import statistics
import struct
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(__file__))
import bench_files  # noqa: E402

CHECKER = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else "build/trkprobe")
FOLDER = sys.argv[2] if len(sys.argv) > 2 else "build/bench-files"
SHARE = sys.argv[3] if len(sys.argv) > 3 else "build/tests/trk_fuse_share"
RUNS = int(os.environ.get("BENCH_RUNS", "21"))
# Each run on the share takes seconds; the share drops the file from the
# page cache at each open, so a run before them would not warm anything.
SHARE_RUNS = int(os.environ.get("BENCH_SHARE_RUNS", "5"))
MIB = 1 << 20


def seconds(argv):
    with open(os.devnull, "wb") as null:
        start = time.perf_counter()
        subprocess.run(argv, stdin=subprocess.DEVNULL, stdout=null, stderr=null, check=False)
        return time.perf_counter() - start


def medians(commands, runs=RUNS, warm_up=True):
    # One run of each untimed first: the file in the page cache for both.
    if warm_up:
        for argv in commands.values():
            seconds(argv)
    times = {name: [] for name in commands}
    for _ in range(runs):
        for name, argv in commands.items():
            times[name].append(seconds(argv))
    return {name: statistics.median(t) for name, t in times.items()}


def filled(path, size, piece, tracks=1):
    """A header and then `piece` over and over, `size` bytes in all."""
    with open(path, "wb") as f:
        f.write(bench_files.header(tracks))
        whole = piece * (4 * MIB // len(piece))
        left = size - 14
        while left > 0:
            f.write(whole[:left])
            left -= len(whole)
    return path


def random_bytes(path, size):
    rng = random.Random(17)
    with open(path, "wb") as f:
        f.write(bench_files.header(1))
        left = size - 14
        while left > 0:
            chunk = min(left, 4 * MIB)
            f.write(rng.getrandbits(chunk * 8).to_bytes(chunk, "little"))
            left -= chunk
    return path


def events(rng, size):
    """About `size` bytes of a track's events as a sequencer writes them: a
    name, program and controller changes, notes with running status (keys
    and velocities around 77, the code of "M"), pitch bends, lyrics."""
    out = bytearray(b"\x00\xff\x03\x0bMelody Main\x00\xc0" + bytes([rng.randrange(128)]))
    out += b"\x00\xb0\x07\x64\x00\x0a\x40"
    while len(out) < size:
        kind = rng.random()
        delta = rng.choice((0, 0, 0x30, 0x60, 0x81, 0x40))
        if kind < 0.7:
            key, velocity = rng.randrange(60, 90), rng.randrange(64, 110)
            out += bytes([0x00, 0x90, key, velocity, delta & 0x7F, key, 0x00])
        elif kind < 0.8:
            out += bytes([delta & 0x7F, 0xE0, rng.randrange(128), rng.randrange(56, 72)])
        elif kind < 0.9:
            out += bytes([delta & 0x7F, 0xB0, rng.choice((1, 7, 10, 11, 64)), rng.randrange(128)])
        else:
            word = rng.choice((b"Mm", b"More", b"Me", b"Moon", b"My"))
            out += bytes([0x00, 0xFF, 0x05, len(word)]) + word
    return bytes(out) + bench_files.END_OF_TRACK


def track_data(path, size):
    """Real tracks' bytes behind track ids that declare a length of 0, so
    that the walk goes through every event, finding each next id."""
    rng = random.Random(5)
    count = 0
    with open(path, "wb") as f:
        f.write(bench_files.header(65535))
        written = 14
        while written < size:
            body = b"MTrk" + struct.pack(">I", 0) + events(rng, 3200)
            body = body[:size - written]
            f.write(body)
            written += len(body)
            count += 1
    return path


def dense(path, count):
    """`count` tracks of 8 bytes; the walk ends once it has listed 65,536."""
    with open(path, "wb") as f:
        f.write(bench_files.header(65535))
        f.write((b"MTrk" + bytes(4)) * count)
    return path


def last_line(path):
    out = subprocess.run([CHECKER, path], stdout=subprocess.PIPE, check=False).stdout
    lines = out.decode(errors="replace").rstrip("\n").split("\n")
    return len(lines), lines[-1].strip()


def inputs(folder):
    made = [
        ("all `M`, 64 MiB", "walk-all-m.mid", filled, (64 * MIB, b"M")),
        ("`MTrX` fragments, 64 MiB", "walk-fragments.mid", filled, (64 * MIB, b"MTrX")),
        ("track data, 64 MiB of events behind ids of length 0", "walk-track-data.mid", track_data,
         (64 * MIB,)),
        ("random bytes, 256 MiB", "walk-random.mid", random_bytes, (256 * MIB,)),
        ("1,000,000 tracks of 8 bytes (65,536 listed)", "walk-dense.mid", dense, (1_000_000,)),
    ]
    print(f"Walk over every kind of input, plain output to /dev/null, beside cat (median of {RUNS}):")
    print("| input | trkprobe | cat | ratio | lines written, the last |")
    print("|---|---|---|---|---|")
    for label, name, make, args in made:
        path = bench_files.cached(folder, name, make, *args)
        m = medians({"trkprobe": [CHECKER, path], "cat": ["cat", path]})
        lines, last = last_line(path)
        print(f"| {label} | {m['trkprobe'] * 1000:.1f} ms | {m['cat'] * 1000:.1f} ms |"
              f" {m['trkprobe'] / m['cat']:.2f} | {lines:,}, `{last}` |")


def slow_share(folder):
    print()
    size = 128 * MIB
    label = (f"Slow share: {size // MIB} MiB (a header, then zeros) on the tests' FUSE share, each read"
             f" answered after 10 ms, several at a time, through the page cache (median of {SHARE_RUNS}):")
    print(label)
    if os.geteuid() != 0 or not os.path.exists("/dev/fuse") or not os.access(SHARE, os.X_OK):
        print("not measured: needs root, /dev/fuse and the FUSE share")
        return
    source = os.path.join(folder, "share-source")
    os.makedirs(source, exist_ok=True)
    path = os.path.join(source, "share.mid")
    if not os.path.exists(path) or os.path.getsize(path) != size:
        with open(path, "wb") as f:
            f.write(bench_files.header(1))
            f.truncate(size)
    mount = tempfile.mkdtemp(prefix="trkprobe-share-")
    subprocess.run([SHARE, "--delay-ms", "10", "--page-cache", mount, path], check=True)
    try:
        shared = os.path.join(mount, "share.mid")
        m = medians({"trkprobe": [CHECKER, shared], "cat": ["cat", shared],
                     "dd bs=1M": ["dd", f"if={shared}", "of=/dev/null", "bs=1M"]},
                    SHARE_RUNS, warm_up=False)
    finally:
        subprocess.run(["umount", mount], check=False)
        os.rmdir(mount)
    print("| command | wall time | ratio to cat |")
    print("|---|---|---|")
    for name, t in m.items():
        print(f"| {name} | {t * 1000:.0f} ms | {t / m['cat']:.2f} |")


if __name__ == "__main__":
    os.makedirs(FOLDER, exist_ok=True)
    print(f"machine: {os.cpu_count()} cores")
    inputs(FOLDER)
    slow_share(FOLDER)
