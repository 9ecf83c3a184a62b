# SPDX-License-Identifier: MIT
"""The walk beside `cat` reading the same file, the start of one process per
file over a collection of 53 small files beside an empty program built as
trkprobe is, `true`, midicsv and (BENCH_BEFORE) the program before, and the
peak memory of runs on files from 56 bytes to 512 MB. Wall times are medians
of several runs, the programs taking turns."""

import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(__file__))
import bench_files  # noqa: E402

CHECKER = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else "build/trkprobe")
FOLDER = sys.argv[2] if len(sys.argv) > 2 else "build/bench-files"
RUNS = int(os.environ.get("BENCH_RUNS", "21"))


def seconds(argv, stdin=None):
    """Wall time of one run of argv, output to /dev/null."""
    with open(os.devnull, "wb") as null, open(stdin or os.devnull, "rb") as given:
        start = time.perf_counter()
        subprocess.run(argv, stdin=given, stdout=null, stderr=null, check=False)
        return time.perf_counter() - start


def medians(commands, stdin=None):
    """Median wall time of each command, the commands run in turn."""
    times = {name: [] for name in commands}
    for _ in range(RUNS):
        for name, argv in commands.items():
            times[name].append(seconds(argv, stdin))
    return {name: statistics.median(t) for name, t in times.items()}


def walk(folder):
    print("Walk: a valid header, one track, then 8 MiB without a track id, plain output;"
          f" beside cat reading the same file (median of {RUNS}):")
    print("| walked bytes | trkprobe | cat | ratio |")
    print("|---|---|---|---|")
    for label, noise in (("zeros", False), ("pseudo-random (one byte in 256 an M)", True)):
        path = bench_files.cached(folder, f"walk8m-{'noise' if noise else 'zeros'}.mid",
                                  bench_files.walk_after_track, 8 << 20, noise)
        m = medians({"trkprobe": [CHECKER, path], "cat": ["cat", path]})
        print(f"| {label} | {m['trkprobe'] * 1000:.2f} ms | {m['cat'] * 1000:.2f} ms |"
              f" {m['trkprobe'] / m['cat']:.2f} |")


def start(folder):
    paths = bench_files.collection(os.path.join(folder, "collection"))
    sizes = [os.path.getsize(p) for p in paths]
    commands = {"trkprobe": ["xargs", "-n1", CHECKER]}
    # The program before a change (BENCH_BEFORE), and the floor: an empty
    # program built and linked as trkprobe is.
    before = os.environ.get("BENCH_BEFORE")
    if before:
        commands["trkprobe before"] = ["xargs", "-n1", os.path.abspath(before)]
    empty = os.path.join(os.path.dirname(CHECKER), "bench_empty_start")
    if os.path.exists(empty):
        commands["an empty program"] = ["xargs", "-n1", empty]
    commands["true"] = ["xargs", "-n1", "true"]
    peer = shutil.which("midicsv")
    if peer:
        commands["midicsv"] = ["xargs", "-n1", peer]
    with tempfile.NamedTemporaryFile("w", prefix="trkprobe-list-", delete=False) as listing:
        listing.write("\n".join(paths) + "\n")
    try:
        m = medians(commands, listing.name)
    finally:
        os.unlink(listing.name)
    print()
    print(f"Start: {len(paths)} files of {min(sizes):,} to {max(sizes):,} bytes, one process per file"
          f" (xargs -n1 over the list), plain output (median of {RUNS}):")
    print("| command | all files | per file | trkprobe's ratio to it |")
    print("|---|---|---|---|")
    for name, t in m.items():
        ratio = "" if name == "trkprobe" else f"{m['trkprobe'] / t:.2f}"
        print(f"| xargs -n1 {name} | {t * 1000:.1f} ms | {t * 1000 / len(paths):.3f} ms | {ratio} |")
    if not peer:
        print("midicsv is not installed: no comparison")


def peak_kib(argv):
    with tempfile.NamedTemporaryFile(prefix="trkprobe-time-") as note:
        with open(os.devnull, "wb") as null:
            subprocess.run(["/usr/bin/time", "-q", "-f", "%M", "-o", note.name] + argv,
                           stdin=subprocess.DEVNULL, stdout=null, check=False)
        return int(open(note.name).read().split()[-1])


def memory(folder):
    small = bench_files.cached(folder, "two.mid", lambda p: open(p, "wb").write(
        bench_files.header(2) + bench_files.track(bench_files.notes(2)) + bench_files.track(b"")))
    walk8 = bench_files.cached(folder, "walk8m-zeros.mid", bench_files.walk_after_track, 8 << 20)
    sparse = os.path.join(folder, "walk512m-sparse.mid")
    if not os.path.exists(sparse):
        with open(sparse, "wb") as f:
            f.write(bench_files.header(1) + bench_files.track(bench_files.notes(3)))
            f.truncate(512 << 20)
    print()
    print("Peak memory (maximum resident size, GNU time), plain output:")
    print("| file | size | peak memory |")
    print("|---|---|---|")
    for label, path in (("two tracks", small), ("8 MiB walked", walk8), ("512 MiB walked (sparse)", sparse)):
        print(f"| {label} | {os.path.getsize(path):,} bytes | {min(peak_kib([CHECKER, path]) for _ in range(3))} KiB |")


if __name__ == "__main__":
    os.makedirs(FOLDER, exist_ok=True)
    print(f"machine: {os.cpu_count()} cores")
    walk(FOLDER)
    start(FOLDER)
    memory(FOLDER)
