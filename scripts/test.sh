#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Builds everything and runs every test, stage by stage: the packages the
# machine lacks, the plain build and its tests, the fault matrix over its
# program, the same tests again under AddressSanitizer and
# UndefinedBehaviorSanitizer, the whole suite in a Release build by clang++
# with the dynamic run-time, a short fuzzing run with a fixed seed, and the
# suite cross-built for a big-endian (s390x), two 32-bit (i386, armhf) and
# another 64-bit (arm64) machine, run under qemu-user.
#
# Each stage prints its heading as it starts and its result when it ends;
# its own output goes to a log in build/test-logs/. When a stage fails, the
# command stops there and shows, for a stage of CTest runs, each failed
# test's own assertions and the command that runs them again, else the
# log's last lines. It ends with a table of the stages, each with its result
# in its own figures and its time, and the total.
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=$(nproc)
cross=(s390x i386 arm64 armhf)
logs=build/test-logs
mkdir -p "$logs"

# Seconds as minutes and seconds.
duration() {
  if [ "$1" -ge 60 ]; then printf '%d min %02d s' $(($1 / 60)) $(($1 % 60)); else printf '%d s' "$1"; fi
}

# The rows of the summary: name, result (lines after the first are notes
# under it) and time, one array each.
names=()
results=()
times=()
total_start=$(date +%s)

# Prints the summary table, every stage named in "$@" that has not run
# marked so.
summary() {
  local i width=0 name
  for name in "${names[@]}" "$@"; do [ "${#name}" -le "$width" ] || width=${#name}; done
  echo
  echo "== summary"
  for i in "${!names[@]}"; do
    printf "%-${width}s  %-62s %12s\n" "${names[$i]}" "$(head -n 1 <<< "${results[$i]}")" "${times[$i]}"
    tail -n +2 <<< "${results[$i]}" | while IFS= read -r note; do
      printf "%-${width}s    %s\n" "" "$note"
    done
  done
  for name in "$@"; do
    printf "%-${width}s  %-62s %12s\n" "$name" "not run" ""
  done
  printf "%-${width}s  %-62s %12s\n" "total" "" "$(duration $(($(date +%s) - total_start)))"
  echo "each stage's output: $logs/STAGE.log"
}

# Runs one stage: its heading, the function that runs it (its output into
# the stage's log) and the function that says its result from the log;
# then the names of the stages after it, for the summary should it fail.
stage() {
  local name=$1 run=$2 result=$3 log start status=0 said
  shift 3
  log=$logs/${name// /-}.log
  echo "== $name"
  # A JUnit file of an earlier run is not this one's.
  if [ -n "${junit[$run]:-}" ]; then rm -f "${junit[$run]}"; fi
  start=$(date +%s)
  # In a subshell of its own, so that its first failing command ends it.
  ( set -euo pipefail; "$run" ) > "$log" 2>&1 < /dev/null &
  wait $! || status=$?
  names+=("$name")
  times+=("$(duration $(($(date +%s) - start)))")
  if [ "$status" != 0 ]; then
    results+=("FAILED (status $status; $log)")
    if [ -n "${junit[$run]:-}" ] && [ -f "${junit[$run]}" ] &&
      python3 scripts/ctest_summary.py --failures "${junit[$run]}" "${junit[$run]%/*}" > "$log.failures" &&
      [ -s "$log.failures" ]; then
      echo "   FAILED (status $status); the failed tests (all of the output in $log):"
      sed 's/^/   | /' "$log.failures"
    else
      echo "   FAILED (status $status); the last lines of $log:"
      tail -n 40 "$log" | sed 's/^/   | /'
    fi
    summary "$@"
    exit 1
  fi
  said=$("$result" "$log")
  results+=("$said")
  sed 's/^/   /' <<< "$said"
}

# What a CTest run's JUnit file says.
tests_result() { python3 scripts/ctest_summary.py "$1"; }
# The JUnit file of each stage of CTest runs, by its run function: a failed
# stage's tests are shown from it.
declare -A junit=([host]=build/ctest.xml [sanitizer]=build-asan/ctest.xml [clang_release]=build-clang/ctest.xml)

packages() {
  TRKPROBE_EXTRA_PACKAGES="$(scripts/cross-test.sh --host-packages "${cross[@]}")" scripts/setup.sh
}
packages_result() {
  local installed
  installed=$(sed -n 's/^installing: //p' "$1")
  if [ -n "$installed" ]; then echo "installed: $installed"; else echo "every package there"; fi
}

host() {
  cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTRKPROBE_WERROR=ON -DBUILD_TESTING=ON
  cmake --build build -j "$jobs"
  rm -f build/ctest.xml
  ctest --test-dir build --output-on-failure -j "$jobs" -LE fault_matrix --output-junit "$PWD/build/ctest.xml"
}
host_result() { tests_result build/ctest.xml; }

# Every system call of a run made to fail in turn, each row's ending checked:
# the plain build's CTest entry of its own label, its output shown.
faults() { ctest --test-dir build --output-on-failure -V -L fault_matrix; }
faults_result() {
  local held failed
  read -r held failed <<< "$(sed -n 's/^\([0-9]*: \)\{0,1\}\([0-9]*\) held, \([0-9]*\) did not$/\2 \3/p' "$1")"
  echo "$held of $((held + failed)) rows held"
}

sanitizer() {
  cmake -S . -B build-asan -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTRKPROBE_WERROR=ON -DTRKPROBE_SANITIZE=ON \
    -DBUILD_TESTING=ON -DCMAKE_DISABLE_FIND_PACKAGE_benchmark=ON
  cmake --build build-asan -j "$jobs"
  # Each GoogleTest case twice in one process: a test leaning on state left
  # from an earlier run of itself fails.
  rm -f build-asan/ctest.xml
  GTEST_REPEAT=2 GTEST_SHUFFLE=1 ctest --test-dir build-asan --output-on-failure -j "$jobs" \
    --output-junit "$PWD/build-asan/ctest.xml"
}
sanitizer_result() {
  tests_result build-asan/ctest.xml | sed '1s/$/ (GoogleTest cases twice, shuffled)/'
}

# The whole suite, the fault matrix and the package included, in another
# build the README offers: Release (no debug information), clang++, the
# dynamic run-time. scripts/build-matrix.sh runs the others.
clang_release() {
  CXX=clang++ CC=clang cmake -S . -B build-clang -DCMAKE_BUILD_TYPE=Release -DTRKPROBE_WERROR=ON \
    -DTRKPROBE_STATIC_RUNTIME=OFF -DBUILD_TESTING=ON
  cmake --build build-clang -j "$jobs"
  rm -f build-clang/ctest.xml
  ctest --test-dir build-clang --output-on-failure -j "$jobs" --output-junit "$PWD/build-clang/ctest.xml"
}
clang_release_result() { tests_result build-clang/ctest.xml; }

fuzzing() { scripts/fuzz.sh; }
fuzzing_result() {
  sed -n 's/^fuzzing: \([0-9]*\) inputs in \([0-9?]*\) s .*, no finding$/\1 inputs fuzzed in \2 s, no finding/p' "$1"
}

# One architecture's cross run: the function's name is the architecture's.
cross_run() { scripts/cross-test.sh "$arch"; }
cross_result() {
  tests_result "build-cross/$arch/ctest.xml"
  echo "the dynamic build and the package $(sed -n "s/^cross: $arch: .*the dynamic build and the package [^ ]* \(.*\); [0-9]* s$/\1/p" "$1")"
}

later=("host build and tests" "fault matrix" "sanitizer build" "clang release build" fuzzing "${cross[@]}")
stage packages packages packages_result "${later[@]:0}"
stage "host build and tests" host host_result "${later[@]:1}"
stage "fault matrix" faults faults_result "${later[@]:2}"
stage "sanitizer build" sanitizer sanitizer_result "${later[@]:3}"
stage "clang release build" clang_release clang_release_result "${later[@]:4}"
stage fuzzing fuzzing fuzzing_result "${later[@]:5}"
for i in "${!cross[@]}"; do
  arch=${cross[$i]}
  stage "$arch" cross_run cross_result "${cross[@]:$((i + 1))}"
done
summary
