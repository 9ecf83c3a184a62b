#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The C++ sources of the tree are laid out as .clang-format says, by the
# clang-format of the project's tool chain (14, Debian 12's): other versions
# lay the same code out otherwise, so the check is skipped (77) without it.
#
#   tests/format_test.sh SOURCE_DIR
set -euo pipefail
cd "$1"
tool=""
for candidate in clang-format-14 clang-format; do
  if command -v "$candidate" > /dev/null &&
     "$candidate" --version | grep -q 'version 14\.'; then
    tool=$candidate
    break
  fi
done
if [ -z "$tool" ]; then
  echo "skipped: no clang-format of version 14"
  exit 77
fi
files=()
while IFS= read -r -d '' f; do
  case $f in
    app/*.cpp | app/*.h | screen/*.cpp | screen/*.h | runtime/*.cpp | runtime/*.h | tests/*.cpp | \
      tests/*.h | bench/*.cpp | bench/*.h | fuzz/*.cpp | fuzz/*.h | examples/*.cpp) files+=("$f") ;;
  esac
done < <(scripts/source-files.sh)
bad=0
for f in "${files[@]}"; do
  if ! "$tool" --dry-run -Werror "$f" > /dev/null 2>&1; then
    echo "not laid out as .clang-format says: $f (clang-format -i $f)"
    bad=$((bad + 1))
  fi
done
echo "$((${#files[@]} - bad)) passed, $bad failed"
[ "$bad" = 0 ]
