#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Every source file of the tree names its licence in its first lines, so
# that a file copied out of the project still says under which terms.
set -euo pipefail
cd "$1"
missing=()
while IFS= read -r -d '' f; do
  head -n 3 "$f" | grep -q 'SPDX-License-Identifier: MIT' || missing+=("$f")
done < <(find . \( -path './build*' -o -path './.git' -o -path './obj-*' -o -path './debian/trkprobe' \
                   -o -path './debian/.debhelper' \) -prune -o -type f \
              \( -name '*.cpp' -o -name '*.h' -o -name '*.py' -o -name '*.sh' -o -name '*.cmake' \
                 -o -name CMakeLists.txt -o -name '*.1.in' -o -path ./debian/rules -o -path ./.ci/run \) -print0)
if [ "${#missing[@]}" != 0 ]; then
  printf 'no SPDX-License-Identifier line at the top of %s\n' "${missing[@]}"
  exit 1
fi
echo "every source file names its licence"
