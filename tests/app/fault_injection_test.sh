#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Failures that a file which does not change while it is read cannot cause,
# made by strace's fault injection: the guards of the track scan still end
# the run as they should, and a failed read is a run-time stop with the
# system's number wherever it falls, never a verdict on the file.
set -u
checker=$1
source "$(dirname "$0")/../support/shell_test.sh"
require_command strace
host_architecture_only
make_scratch
small="$work/f.mid"
write_small_midi "$small"
# A header and more bytes than one block of the record layer holds, so the
# walk reads the file a second time, inside a four-byte read.
walked="$work/walked.mid"
{ printf 'MThd\0\0\0\6\0\1\0\1\1\340'; head -c 70000 /dev/zero; } > "$walked"
# A track whose jump goes past the first block, so that the probe after it
# reads the file.
jumped="$work/jumped.mid"
{ printf 'MThd\0\0\0\6\0\1\0\1\1\340MTrk\0\1\206\240'; head -c 100000 /dev/zero; } > "$jumped"

traced="openat,pread64,preadv2,lseek"
# Which openat, lseek and read calls of a run on a file touch the scan's open
# of it: strace's when= counts each kind over the whole run. The reads of a
# file the page cache holds are preadv2 calls that do not wait, those that
# may wait pread64 calls; the read named is the one the scan's reads are.
# Last, the number of calls of each kind of read before the header check's
# open: those of the dynamic loader, which reads libraries with pread64.
calls_of_the_scan() {
  bounded 60 strace -qq -e trace="$traced" -o "$work/trace" "$checker" "$1" > /dev/null
  awk -v name="\"$1\"" '
    /^openat\(/ {
      opens++
      if (index($0, name) && ++seen == 1) { before_v2 = reads["preadv2"]; before_64 = reads["pread64"] }
      if (index($0, name) && seen == 2) open_at = opens
    }
    /^lseek\(/ { lseeks++; if (open_at && !lseek_at) lseek_at = lseeks }
    /^pread(64|v2)\(/ {
      call = $0; sub(/\(.*/, "", call); reads[call]++
      if (open_at && / = [0-9]/) {
        if (!first) { first = reads[call]; read_call = call } else if (!second) second = reads[call]
      }
    }
    END { print open_at + 0, lseek_at + 0, first + 0, second + 0, read_call, before_v2 + 0, before_64 + 0 }' "$work/trace"
}
read -r scan_open first_lseek first_read _ read_call before_v2 before_64 < <(calls_of_the_scan "$small")
read -r _ _ _ second_read _ < <(calls_of_the_scan "$walked")
echo "scan open: openat #$scan_open, its first lseek #$first_lseek, its first $read_call #$first_read;" \
  "on the longer file its second $read_call #$second_read"

statistics() {
  printf ' Checking file : %s\n Filesize      : %s\n Midiformat    : 1\n Tracks        : 1' "$1" "$2"
}
# The fault: one strace inject= rule, or several separated by blanks.
expect() {
  local what=$1 file=$2 inject=$3 want_status=$4 want_out=$5 out status rules=() rule
  for rule in $inject; do rules+=(-e "inject=$rule"); done
  out=$(bounded 30 strace -qq -o /dev/null -e trace="$traced" "${rules[@]}" "$checker" "$file")
  status=$?
  [ "$status" = "$want_status" ] && [[ "$out" =~ ^$want_out$ ]]
  check "$what" $?
  [ "$status" = "$want_status" ] && [[ "$out" =~ ^$want_out$ ]] || printf 'status %s, output:\n%s\n' "$status" "$out" | cat -A
}
quote() { printf '%s' "$1" | sed 's/[][\.*^$?+(){}|/]/\\&/g'; }
report() { printf 'Runtime error %s at [0-9A-F]{4}:[0-9A-F]{4}\\.\r' "$1"; }

expect "the scan's open fails" "$small" "openat:error=EACCES:when=$scan_open" 0 \
  "$(quote " Checking file : $small")

$(quote " File I/O error while reading...")"
# The probe's read and a four-byte read that fail, on either side of a
# block's edge: the same ending, with the number the system gave.
expect "the probe's first read fails" "$small" "$read_call:error=EIO:when=$first_read" 5 \
  "$(quote "$(statistics "$small" 26)")
$(report 005)"
expect "the probe's read after a jump fails" "$jumped" "$read_call:error=EIO:when=$second_read" 5 \
  "$(quote "$(statistics "$jumped" 100022)
  Trk  1 length:   100000    L4:   0 L3:   1 L2: 134 L1: 160")
$(report 005)"
expect "a four-byte read fails" "$walked" "$read_call:error=EIO:when=$second_read" 5 \
  "$(quote "$(statistics "$walked" 70014)")
$(report 005)"
expect "a four-byte read fails with ENOMEM" "$walked" "$read_call:error=ENOMEM:when=$second_read" 12 \
  "$(quote "$(statistics "$walked" 70014)")
$(report 012)"
# A read given up with EINTR, as a share does when the reader is signalled:
# with a break pending it ends as the break does, however often the read
# would fail again.
expect "reads interrupted by a Ctrl-C" "$walked" "$read_call:error=EINTR:signal=SIGINT:when=$second_read+" 255 \
  "$(quote "$(statistics "$walked" 70014)
^C")"
# Each kind of the program's own reads of the file, from the n-th on
# (n 1: the header check's).
own_reads() {
  printf 'preadv2:%s:when=%s pread64:%s:when=%s' "$2" $((before_v2 + $1))"${3:-}" "$2" $((before_64 + $1))"${3:-}"
}
# A file system that answers every read with EINTR: the read is made again
# a few times, then given up as a run-time stop with EINTR's number.
expect "every read interrupted" "$small" "$(own_reads 1 error=EINTR +)" 4 \
  "$(quote " Checking file : $small")
$(report 004)"
# A read that gives no byte where the file still has bytes (the walk's
# first read, after the header's) has failed; it is not the end of the file.
expect "a read gives nothing short of the size" "$small" "$(own_reads 2 retval=0)" 5 \
  "$(quote "$(statistics "$small" 26)")
$(report 005)"
expect "the size cannot be taken" "$small" "lseek:error=EIO:when=$first_lseek" 5 \
  "$(quote " Checking file : $small")
$(report 005)"
finish
