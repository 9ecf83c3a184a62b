#!/usr/bin/env bash
# The checker opens the file it checks for reading alone, twice, and asks for
# nothing that could change it.
set -u
checker=$1
if ! command -v strace >/dev/null; then
  echo "skipped: strace is not installed"
  exit 77
fi
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
printf 'MThd\0\0\0\6\0\1\0\1\1\340MTrk\0\0\0\4abcd' > "$work/f.mid"
strace -f -qq -e trace=open,openat,openat2,creat,truncate,ftruncate -o "$work/trace" \
  "$checker" "$work/f.mid" > "$work/out"
status=$?
opens=$(grep -F "\"$work/f.mid\"" "$work/trace")
echo "$opens"
failures=0
[ "$status" = 0 ] || { echo "FAIL: exit status $status"; failures=$((failures + 1)); }
[ "$(printf '%s\n' "$opens" | grep -c .)" = 2 ] || { echo "FAIL: not two opens"; failures=$((failures + 1)); }
if printf '%s\n' "$opens" | grep -vq 'O_RDONLY'; then
  echo "FAIL: an open asks for more than reading"; failures=$((failures + 1))
fi
if printf '%s\n' "$opens" | grep -Eq 'O_WRONLY|O_RDWR|O_CREAT|O_TRUNC|O_APPEND'; then
  echo "FAIL: an open asks to write"; failures=$((failures + 1))
fi
if grep -Eq '^[0-9]+ +(creat|truncate|ftruncate)' "$work/trace"; then
  echo "FAIL: a file was created or truncated"; failures=$((failures + 1))
fi
[ "$failures" = 0 ] && echo "1 passed, 0 failed" || echo "0 passed, 1 failed"
[ "$failures" = 0 ]
