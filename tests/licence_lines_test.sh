#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Every source file of the tree names its licence in its first lines, so
# that a file copied out of the project still says under which terms. The
# sources are those scripts/source-files.sh lists: the tracked files of a
# git checkout, never what a build folder inside the tree holds.
set -euo pipefail
cd "$1"
missing=()
while IFS= read -r -d '' f; do
  case "$f" in
    *.cpp | *.h | *.py | *.sh | *.cmake | CMakeLists.txt | */CMakeLists.txt | *.1.in | debian/rules | .ci/run) ;;
    *) continue ;;
  esac
  head -n 3 "$f" | grep -q 'SPDX-License-Identifier: MIT' || missing+=("$f")
done < <(bash scripts/source-files.sh)
if [ "${#missing[@]}" != 0 ]; then
  printf 'no SPDX-License-Identifier line at the top of %s\n' "${missing[@]}"
  exit 1
fi
echo "every source file names its licence"
