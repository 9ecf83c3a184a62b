#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Another file renamed over the checked name while a run goes on (as a
# program writing the folder would) is never taken for the file checked.
# strace holds one system call of the run while the test renames.
#
#   file_swap_test.sh CHECKER           on a local file
#   file_swap_test.sh CHECKER SHARE     on the FUSE share of the test support
#                                       serving each open by path, where the
#                                       name keeps its device and inode
set -u
checker=$1
share=${2:-}
source "$(dirname "$0")/../support/shell_test.sh"
require_command strace
host_architecture_only
if [ -n "$share" ] && { [ "$share" = none ] || [ "$(id -u)" != 0 ] || [ ! -c /dev/fuse ]; }; then
  echo "skipped: needs the FUSE share, root and /dev/fuse"
  exit 77
fi
make_scratch
mounted=
unmount() { [ -n "$mounted" ] && umount "$mounted" 2> /dev/null; mounted=; }
trap 'unmount; rm -rf "$work"' EXIT
# The name the checker is given ($checked), and the name another file is
# renamed over ($renamed): the same on a local file; on the share, the
# share's file and the source it serves.
if [ -z "$share" ]; then
  checked="$work/f.mid"
  renamed=$checked
else
  mkdir "$work/src" "$work/mnt"
  checked="$work/mnt/f.mid"
  renamed="$work/src/f.mid"
fi
other="$work/other.mid"
write_small_midi "$renamed"
# Mounts the share over $renamed with the options given.
mount_share() {
  unmount
  "$share" --reopen "$@" "$work/mnt" "$renamed" || { echo "FAIL: the share cannot be mounted"; exit 1; }
  mounted="$work/mnt"
}
[ -n "$share" ] && mount_share

# The number strace's when= gives the n-th call of a kind (newfstatat or
# openat) that names the file by path: each kind is counted over the run.
bounded 60 strace -qq -e trace=newfstatat,openat -o "$work/trace" "$checker" "$checked" > /dev/null
nth_on_file() {
  awk -v kind="$1(" -v n="$2" -v name="AT_FDCWD, \"$checked\"" '
    index($0, kind) == 1 { calls++; if (index($0, name) && ++seen == n) { print calls; exit } }' "$work/trace"
}

# Runs the checker with that call held for a second and renames $other,
# which the caller has written, over the name while it is held.
swapped_run() {
  local kind=$1 when=$2 pid held
  # The trace of the run before is not this run's.
  rm -f "$work/held"
  bounded 60 strace -qq -e trace="$kind" -e inject="$kind:delay_enter=1000000:when=$when" -o "$work/held" \
    "$checker" "$checked" > "$work/out" &
  pid=$!
  # strace writes the start of a call when it holds it.
  for _ in $(seq 1 300); do
    held=$(grep -c "^$kind(" "$work/held" 2>/dev/null)
    [ "${held:-0}" -ge "$when" ] || ! kill -0 "$pid" 2>/dev/null && break
    sleep 0.01
  done
  mv "$other" "$renamed"
  wait "$pid"
  echo "status $?"
  cat "$work/out"
}

header_stat=$(nth_on_file newfstatat 1)
header_open=$(nth_on_file openat 1)
scan_stat=$(nth_on_file newfstatat 2)
scan_open=$(nth_on_file openat 2)
echo "header check: newfstatat #$header_stat, openat #$header_open; scan: newfstatat #$scan_stat, openat #$scan_open"

expect_swap() {
  local what=$1 kind=$2 when=$3 want=$4 got
  got=$(swapped_run "$kind" "$when")
  [ "$got" = "$want" ]
  check "$what" $?
  [ "$got" = "$want" ] || printf '%s\n' "$got"
}
cant_open=" Checking file : $checked
 CAN'T OPEN FILE: $checked"
open_failure=" Checking file : $checked

 File I/O error while reading..."

if [ -z "$share" ]; then
  # Another well-formed file (two tracks) renamed over the name at each
  # place where the name is looked at or opened.
  two_tracks() {
    write_small_midi "$renamed"
    printf 'MThd\0\0\0\6\0\1\0\2\1\340MTrk\0\0\0\0MTrk\0\0\0\0' > "$other"
  }
  two_tracks
  expect_swap "a swap between the header check's look and its open" openat "$header_open" "status 0
$cant_open"
  two_tracks
  expect_swap "a swap between the two checks" newfstatat "$scan_stat" "status 0
$open_failure"
  two_tracks
  expect_swap "a swap between the scan's look and its open" openat "$scan_open" "status 0
$open_failure"
  finish
fi

# On the share the device and inode stay; only the size or a time tells the
# file renamed over the name between the header check and the walk's open
# from the file checked. Each case changes one of them alone, the others as
# the file checked has them: the other file is well formed, so taking it
# for the file checked would end with "  FILE OK! ". A share that keeps no
# change time is asked for the first two.
mtime="@1000000000.000000001"
# Share options, what differs, the other file, and its modification time.
for case in "--no-change-time|the size|MTrk\0\0\0\6abcdef|$mtime" \
  "--no-change-time|the modification time, by a nanosecond|MTrk\0\0\0\4wxyz|@1000000000.000000002" \
  "|the change time|MTrk\0\0\0\4wxyz|$mtime"; do
  IFS="|" read -r options differs track other_mtime <<< "$case"
  # shellcheck disable=SC2086
  mount_share $options
  write_small_midi "$renamed"
  touch -d "$mtime" "$renamed"
  printf "MThd\0\0\0\6\0\1\0\1\1\340$track" > "$other"
  touch -d "$other_mtime" "$other"
  expect_swap "a rename on a share that keeps the inode, told by $differs" openat "$scan_open" \
    "status 0
$open_failure"
done
finish
