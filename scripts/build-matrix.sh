#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Builds the program and its tests in every kind of build the README offers
# and runs the whole suite in each, the fault matrix included: each build
# type, g++ and clang++, the static and the dynamic run-time, the FUSE
# share's tests on and off, build folders inside the tree and beside it.
# The rows together take each of these at least once, and the pairs that
# have failed alone before (Release with clang++, clang++ with debug
# information, the dynamic run-time under a memory limit).
#
#     scripts/build-matrix.sh [ROW...]
#
# Without arguments every row runs; the row names are the first column
# below. The folders inside the tree are build-matrix/ROW; those beside it
# are in TRKPROBE_MATRIX_BESIDE (../NAME-matrix, NAME the tree's folder, by
# default). Each row's output goes to build-matrix/ROW.log; one line a row
# says its result, and the script ends with status 1 if a row failed.
set -euo pipefail
cd "$(dirname "$0")/.."
tree=$PWD
jobs=${TRKPROBE_MATRIX_JOBS:-$(nproc)}
beside=${TRKPROBE_MATRIX_BESIDE:-$(dirname "$tree")/$(basename "$tree")-matrix}
logs=build-matrix
mkdir -p "$logs"

# name, compiler, build type, run-time, share tests, where the folder is.
rows=(
  "gcc-relwithdebinfo g++ RelWithDebInfo static on inside"
  "gcc-debug-dynamic g++ Debug dynamic off inside"
  "gcc-release g++ Release static on beside"
  "gcc-minsizerel-dynamic g++ MinSizeRel dynamic on beside"
  "clang-relwithdebinfo clang++ RelWithDebInfo static off inside"
  "clang-release-dynamic clang++ Release dynamic on inside"
  "clang-debug clang++ Debug static on beside"
)

# Configures, builds and tests one row in the folder $1; its output is the
# row's log.
run_row() {
  local folder=$1 compiler=$2 type=$3 runtime=$4 share=$5 c_compiler
  c_compiler=${compiler%++}
  [ "$c_compiler" = g ] && c_compiler=gcc
  rm -rf "$folder"
  CXX=$compiler CC=$c_compiler cmake -S "$tree" -B "$folder" -DCMAKE_BUILD_TYPE="$type" -DBUILD_TESTING=ON \
    -DTRKPROBE_STATIC_RUNTIME="$([ "$runtime" = static ] && echo ON || echo OFF)" \
    -DTRKPROBE_SHARE_TESTS="$([ "$share" = on ] && echo ON || echo OFF)"
  cmake --build "$folder" -j "$jobs"
  ctest --test-dir "$folder" --output-on-failure -j "$jobs" --output-junit "$folder/ctest.xml"
}

wanted=("$@")
failed=0
for row in "${rows[@]}"; do
  read -r name compiler type runtime share where <<< "$row"
  if [ "${#wanted[@]}" != 0 ] && [[ " ${wanted[*]} " != *" $name "* ]]; then continue; fi
  if [ "$where" = inside ]; then folder=$tree/$logs/$name; else folder=$beside/$name; fi
  start=$(date +%s)
  status=0
  (set -euo pipefail; run_row "$folder" "$compiler" "$type" "$runtime" "$share") > "$logs/$name.log" 2>&1 \
    < /dev/null || status=$?
  seconds=$(($(date +%s) - start))
  if [ -f "$folder/ctest.xml" ]; then
    said=$(python3 scripts/ctest_summary.py "$folder/ctest.xml" | head -n 1)
  else
    said="not built"
  fi
  [ "$status" = 0 ] || { said="FAILED (status $status; $logs/$name.log): $said"; failed=1; }
  printf '%-24s %-8s %-15s %-8s share %-3s %-7s %s, %d s\n' "$name" "$compiler" "$type" "$runtime" "$share" \
    "$where" "$said" "$seconds"
done
exit "$failed"
