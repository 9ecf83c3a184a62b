#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The checker opens the file it checks for reading alone, twice, and asks for
# nothing that could change it; with a standard descriptor closed at start,
# the file never takes its number and nothing is written to it; what is not
# a regular file it does not open.
set -u
checker=$1
source "$(dirname "$0")/../support/shell_test.sh"
require_command strace
host_architecture_only
make_scratch
write_small_midi "$work/f.mid"
bounded 60 strace -f -qq -e trace=open,openat,openat2,creat,truncate,ftruncate -o "$work/trace" \
  "$checker" "$work/f.mid" > "$work/out"
status=$?
opens=$(grep -F "\"$work/f.mid\"" "$work/trace")
echo "$opens"
check "the run ends normally" "$([ "$status" = 0 ]; echo $?)"
check "the file is opened twice" "$([ "$(printf '%s\n' "$opens" | grep -c .)" = 2 ]; echo $?)"
check "each open asks for reading alone" \
  "$(! printf '%s\n' "$opens" | grep -Eq 'O_WRONLY|O_RDWR|O_CREAT|O_TRUNC|O_APPEND' \
     && ! printf '%s\n' "$opens" | grep -vq 'O_RDONLY'; echo $?)"
check "nothing is created or truncated" \
  "$(! grep -Eq '^[0-9]+ +(creat|truncate|ftruncate)\(' "$work/trace"; echo $?)"
cp "$work/f.mid" "$work/copy.mid"
for closed in '<&-' '>&-' '2>&-'; do
  eval "bounded 60 strace -f -qq -e trace=openat,write -o \"\$work/trace\" \"\$checker\" \"\$work/f.mid\" > \"\$work/out\" $closed"
  status=$?
  descriptors=$(grep -F "\"$work/f.mid\"" "$work/trace" | sed -n 's/.*= \([0-9][0-9]*\)$/\1/p')
  check "with $closed the run ends normally" "$([ "$status" = 0 ]; echo $?)"
  check "with $closed the file is opened twice, on descriptors above 2" \
    "$([ "$(printf '%s\n' "$descriptors" | awk '$1 > 2' | grep -c .)" = 2 ]; echo $?)"
  check "with $closed nothing is written to the file's descriptor" \
    "$(for fd in $descriptors; do grep -Eq "^[0-9]+ +write\($fd," "$work/trace" && { echo 1; exit; }; done; echo 0)"
  check "with $closed the file is as it was" "$(cmp -s "$work/f.mid" "$work/copy.mid"; echo $?)"
done

# What is not a regular file is refused by its name alone: a device is never
# opened (opening /dev/ptmx would make a pseudo-terminal), nor a FIFO.
mkfifo "$work/fifo"
for name in /dev/ptmx "$work/fifo"; do
  bounded 60 strace -f -qq -e trace=open,openat,openat2 -o "$work/trace" "$checker" "$name" > "$work/out"
  status=$?
  check "$name is refused" "$([ "$status" = 0 ] && grep -qF " CAN'T OPEN FILE: $name" "$work/out"; echo $?)"
  check "$name is never opened" "$(! grep -qF "\"$name\"" "$work/trace"; echo $?)"
done
finish
