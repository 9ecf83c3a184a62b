#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Builds trkprobe and checks the bundled example with it.
set -euo pipefail
cd "$(dirname "$0")/.."
# Only what building the program needs; the tests are left out of this
# build (scripts/test.sh turns them on).
scripts/setup.sh build
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBUILD_TESTING=OFF > /dev/null
# The manual pages too, so that cmake --install finds everything it installs.
cmake --build build -j "$(nproc)" --target trkprobe example manual
exec build/trkprobe build/example.mid
