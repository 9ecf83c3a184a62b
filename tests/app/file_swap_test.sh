#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Another file renamed over the checked name while a run goes on (as a
# program writing the folder would) is never taken for the file checked.
# strace holds one system call of the run while the test renames.
set -u
checker=$1
source "$(dirname "$0")/../support/shell_test.sh"
require_command strace
host_architecture_only
make_scratch
file="$work/f.mid"
other="$work/other.mid"
write_small_midi "$file"

# The number strace's when= gives the n-th call of a kind (newfstatat or
# openat) that names the file by path: each kind is counted over the run.
strace -qq -e trace=newfstatat,openat -o "$work/trace" "$checker" "$file" > /dev/null
nth_on_file() {
  awk -v kind="$1(" -v n="$2" -v name="AT_FDCWD, \"$file\"" '
    index($0, kind) == 1 { calls++; if (index($0, name) && ++seen == n) { print calls; exit } }' "$work/trace"
}

# Runs the checker with that call held for a second and renames another
# well-formed file (two tracks) over the name while it is held.
swapped_run() {
  local kind=$1 when=$2 pid
  write_small_midi "$file"
  printf 'MThd\0\0\0\6\0\1\0\2\1\340MTrk\0\0\0\0MTrk\0\0\0\0' > "$other"
  strace -qq -e trace="$kind" -e inject="$kind:delay_enter=1000000:when=$when" -o "$work/held" \
    "$checker" "$file" > "$work/out" &
  pid=$!
  # strace writes the start of a call when it holds it.
  for _ in $(seq 1 300); do
    [ "$(grep -c "^$kind(" "$work/held" 2>/dev/null)" -ge "$when" ] || ! kill -0 "$pid" 2>/dev/null && break
    sleep 0.01
  done
  mv "$other" "$file"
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
cant_open=" Checking file : $file
 CAN'T OPEN FILE: $file"
open_failure=" Checking file : $file

 File I/O error while reading..."
expect_swap "a swap between the header check's look and its open" openat "$header_open" "status 0
$cant_open"
expect_swap "a swap between the two checks" newfstatat "$scan_stat" "status 0
$open_failure"
expect_swap "a swap between the scan's look and its open" openat "$scan_open" "status 0
$open_failure"
finish
