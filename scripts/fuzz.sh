#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Builds the fuzz target with clang (AddressSanitizer, UndefinedBehaviorSanitizer
# and libFuzzer, in build-fuzz/) and runs it over the generated seeds, with
# the dictionary of the format's tokens (fuzz/checker.dict).
# Without arguments: the short run of the tests, with a fixed seed and number
# of runs. With arguments: those libFuzzer options instead, over a corpus
# kept in build-fuzz/corpus (for example -max_total_time=1800).
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
CXX=clang++ cmake -S . -B build-fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTRKPROBE_FUZZ=ON \
  -DBUILD_TESTING=OFF -DCMAKE_DISABLE_FIND_PACKAGE_benchmark=ON > /dev/null
cmake --build build-fuzz -j "$(nproc)" --target checker_fuzzer make_seeds
seeds=build-fuzz/seeds
rm -rf "$seeds"
mkdir -p "$seeds"
build-fuzz/make_seeds "$seeds"
if [ $# = 0 ]; then
  corpus=$(mktemp -d)
  trap 'rm -rf "$corpus"' EXIT
  set -- -seed=1 -runs=60000
else
  corpus=build-fuzz/corpus
  mkdir -p "$corpus"
fi
# A run of one input over 10 seconds is a hang; the reports that runs write
# to standard output are dropped (-close_fd_mask=1). libFuzzer's own report
# (on standard error) is shown and kept for the summary.
log=build-fuzz/last-run.log
build-fuzz/checker_fuzzer -timeout=10 -max_len=4096 -print_final_stats=1 -close_fd_mask=1 \
  -dict=fuzz/checker.dict -artifact_prefix=build-fuzz/ "$@" "$corpus" "$seeds" 2>&1 | tee "$log"
# A finding ends the script above with the fuzzer's failure; here the run
# was clean. What it ran, from libFuzzer's closing line and final statistics.
inputs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log")
seconds=$(sed -n 's/^Done [0-9]* runs in \([0-9]*\) second.*/\1/p' "$log")
rate=$(sed -n 's/^stat::average_exec_per_sec: *//p' "$log")
echo "fuzzing: ${inputs:-?} inputs in ${seconds:-?} s (${rate:-?} a second), no finding"
