#!/usr/bin/env bash
# Builds trkprobe and checks the bundled example with it.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo > /dev/null
cmake --build build -j "$(nproc)" --target trkprobe example
exec build/trkprobe build/example.mid
