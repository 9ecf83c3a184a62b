#!/usr/bin/env bash
# Builds the fuzz target with clang (AddressSanitizer, UndefinedBehaviorSanitizer
# and libFuzzer, in build-fuzz/) and runs it over the generated seeds.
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
# to standard output are dropped (-close_fd_mask=1).
build-fuzz/checker_fuzzer -timeout=10 -max_len=4096 -print_final_stats=1 -close_fd_mask=1 \
  -artifact_prefix=build-fuzz/ "$@" "$corpus" "$seeds"
echo "fuzzing: 1 passed, 0 failed"
