#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Files a user other than root may only read, or may not read at all: the
# checker and its input stand in a folder every user can enter, and the
# checker runs as nobody.
set -u
checker=$1
source "$(dirname "$0")/../support/shell_test.sh"
require_command setpriv
if [ "$(id -u)" != 0 ]; then
  echo "skipped: switching users needs root"
  exit 77
fi
make_scratch
chmod 755 "$work"
cp "$checker" "$work/trkprobe"
chmod 755 "$work/trkprobe"
write_small_midi "$work/readonly.mid"
cp "$work/readonly.mid" "$work/unreadable.mid"
chmod 444 "$work/readonly.mid"
chmod 600 "$work/unreadable.mid"

as_nobody() { bounded 60 setpriv --reuid=nobody --regid=nogroup --clear-groups "$@"; }
expect() {
  local what=$1 want_status=$2 want_out=$3 out status
  out=$(as_nobody "${emulator[@]}" "$work/trkprobe" "${@:4}")
  status=$?
  [ "$status" = "$want_status" ] && [ "$out" = "$want_out" ]
  check "$what" $? || true
  [ "$status" = "$want_status" ] && [ "$out" = "$want_out" ] || printf 'status %s, output:\n%s\n' "$status" "$out"
}

expect "a read-only file is checked like any other" 0 " Checking file : $work/readonly.mid
 Filesize      : 26
 Midiformat    : 1
 Tracks        : 1
  Trk  1 length:        4    L4:   0 L3:   0 L2:   0 L1:   4
  FILE OK! " "$work/readonly.mid"

expect "a file the user may not read cannot be opened" 0 " Checking file : $work/unreadable.mid
 CAN'T OPEN FILE: $work/unreadable.mid" "$work/unreadable.mid"

cmp -s "$work/readonly.mid" "$work/unreadable.mid"
check "the files are as they were" $?
finish
