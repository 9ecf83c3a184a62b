#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Builds and runs the benchmarks (not part of the tests): what the terminal
# layer sends while a list scrolls, the system calls of a run, the walk
# beside cat (over every kind of input, and on a slow share, which needs
# root and /dev/fuse), the start over a collection of files beside true and
# midicsv, the wall time and peak memory of whole runs beside midicsv, which
# this script installs for the comparison, and what the checker sends to a
# terminal.
set -euo pipefail
cd "$(dirname "$0")/.."
TRKPROBE_EXTRA_PACKAGES=midicsv scripts/setup.sh
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTRKPROBE_BENCHMARKS=ON > /dev/null
cmake --build build -j "$(nproc)" --target trkprobe bench_terminal_scroll bench_empty_start \
  bench_floor_empty bench_floor_walk
# The tests' FUSE share, where the FUSE library is there.
cmake --build build -j "$(nproc)" --target trk_fuse_share 2> /dev/null || true
echo "machine: $(nproc) cores"
echo
build/bench_terminal_scroll
echo
python3 bench/syscalls.py build/trkprobe
echo
python3 bench/walk_and_start.py build/trkprobe build/bench-files
echo
python3 bench/walk_inputs.py build/trkprobe build/bench-files build/tests/trk_fuse_share
echo
python3 bench/run_cost.py build/trkprobe build/bench-files
echo
python3 bench/terminal_cost.py build/trkprobe build/bench-files
echo
python3 bench/cost_goals.py build/trkprobe build/bench_floor_empty build/bench_floor_walk build/bench-files
