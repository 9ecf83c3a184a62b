#!/usr/bin/env bash
# Files a user other than root may only read, or may not read at all: the
# checker and its input stand in a folder every user can enter, and the
# checker runs as nobody.
set -u
checker=$1
if [ "$(id -u)" != 0 ] || ! command -v setpriv >/dev/null; then
  echo "skipped: switching users needs root and setpriv"
  exit 77
fi
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
chmod 755 "$work"
cp "$checker" "$work/trkprobe"
chmod 755 "$work/trkprobe"
# A header declaring one track, and one track of four bytes.
printf 'MThd\0\0\0\6\0\1\0\1\1\340MTrk\0\0\0\4abcd' > "$work/readonly.mid"
cp "$work/readonly.mid" "$work/unreadable.mid"
chmod 444 "$work/readonly.mid"
chmod 600 "$work/unreadable.mid"

as_nobody() { setpriv --reuid=nobody --regid=nogroup --clear-groups "$@"; }
failures=0
expect() {
  local what=$1 want_status=$2 want_out=$3 out status
  out=$(as_nobody "$work/trkprobe" "${@:4}")
  status=$?
  if [ "$status" != "$want_status" ] || [ "$out" != "$want_out" ]; then
    echo "FAIL: $what: status $status, output:"
    printf '%s\n' "$out"
    failures=$((failures + 1))
  else
    echo "ok: $what"
  fi
}

expect "a read-only file is checked like any other" 0 " Checking file : $work/readonly.mid
 Filesize      : 26
 Midiformat    : 1
 Tracks        : 1
  Trk  1 length:        4    L4:   0 L3:   0 L2:   0 L1:   4
  FILE OK! " "$work/readonly.mid"

expect "a file the user may not read cannot be opened" 0 " Checking file : $work/unreadable.mid
 CAN'T OPEN FILE: $work/unreadable.mid" "$work/unreadable.mid"

# The program wrote nothing: the files are as they were.
if ! cmp -s "$work/readonly.mid" "$work/unreadable.mid"; then
  echo "FAIL: a checked file changed"
  failures=$((failures + 1))
fi
[ "$failures" = 0 ] && echo "2 passed, 0 failed" || echo "$((2 - failures)) passed, $failures failed"
[ "$failures" = 0 ]
