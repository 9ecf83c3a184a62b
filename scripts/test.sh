#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Builds everything and runs every test: the plain build and the fault
# matrix over its program, the same tests again under AddressSanitizer and
# UndefinedBehaviorSanitizer, a short fuzzing run with a fixed seed, and the suite cross-built for a big-endian
# (s390x), two 32-bit (i386, armhf) and another 64-bit (arm64) machine, run
# under qemu-user.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
jobs=$(nproc)

cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTRKPROBE_WERROR=ON -DBUILD_TESTING=ON
cmake --build build -j "$jobs"
ctest --test-dir build --output-on-failure -j "$jobs"
# Every system call of a run made to fail in turn, each row's ending checked.
scripts/fault_matrix.sh build/trkprobe "$jobs"

cmake -S . -B build-asan -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTRKPROBE_WERROR=ON -DTRKPROBE_SANITIZE=ON -DBUILD_TESTING=ON \
  -DCMAKE_DISABLE_FIND_PACKAGE_benchmark=ON
cmake --build build-asan -j "$jobs"
# Each GoogleTest case twice in one process: a test leaning on state left
# from an earlier run of itself fails.
GTEST_REPEAT=2 GTEST_SHUFFLE=1 ctest --test-dir build-asan --output-on-failure -j "$jobs"

scripts/fuzz.sh

scripts/cross-test.sh s390x i386 arm64 armhf
