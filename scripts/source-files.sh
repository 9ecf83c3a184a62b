#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The source files of the tree in DIR (the current folder without one), as
# paths relative to it, each ended by a NUL byte: in a git checkout, the
# files git tracks; elsewhere (a tree unpacked from a source package),
# every file but those of build folders (any folder holding a
# CMakeCache.txt, whatever its name), of .git and of debhelper's output
# folders. Build folders inside the tree are never taken for sources.
#
#   scripts/source-files.sh [DIR] | xargs -0 ...
set -euo pipefail
cd "${1:-.}"
if [ "$(git rev-parse --show-toplevel 2> /dev/null)" = "$(pwd -P)" ]; then
  # A tracked file deleted in the working tree is not there to be taken.
  git ls-files -z --cached | while IFS= read -r -d '' f; do
    if [ -e "$f" ] || [ -L "$f" ]; then printf '%s\0' "$f"; fi
  done
else
  find . -mindepth 1 \( -name .git -o -path ./debian/trkprobe -o -path ./debian/.debhelper \
                        -o \( -type d -exec test -e '{}/CMakeCache.txt' \; \) \) -prune \
         -o \( -type f -o -type l \) -printf '%P\0'
fi
