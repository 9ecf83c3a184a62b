#!/usr/bin/env bash
# Failures that a file which does not change while it is read cannot cause,
# made by strace's fault injection: the guards of the track scan still end
# the run as they should.
set -u
checker=$1
source "$(dirname "$0")/../support/shell_test.sh"
require_command strace
make_scratch
file="$work/f.mid"
write_small_midi "$file"

# Which read, lseek and open calls of the run touch the scan's file: the
# calls are counted per kind, as strace's when= counts them.
strace -qq -e trace=read,lseek,openat -o "$work/trace" "$checker" "$file" > /dev/null
read -r scan_open first_lseek probe_read < <(awk -v name="\"$file\"" '
  /^openat\(/ { opens++; if (index($0, name)) { seen++; if (seen == 2) { open_at = opens } } }
  /^lseek\(/ { lseeks++; if (open_at && !lseek_at) lseek_at = lseeks }
  /^read\(/ { reads++; if (open_at && lseek_at && !read_at) read_at = reads }
  END { print open_at, lseek_at, read_at }' "$work/trace")
echo "scan open: openat #$scan_open, its first lseek #$first_lseek, the first probe read #$probe_read"

stats=" Checking file : $file
 Filesize      : 26
 Midiformat    : 1
 Tracks        : 1"
expect() {
  local what=$1 inject=$2 want_status=$3 want_out=$4 out status
  out=$(strace -qq -o /dev/null -e trace=read,lseek,openat -e inject="$inject" "$checker" "$file")
  status=$?
  [ "$status" = "$want_status" ] && [[ "$out" =~ ^$want_out$ ]]
  check "$what" $?
  [ "$status" = "$want_status" ] && [[ "$out" =~ ^$want_out$ ]] || printf 'status %s, output:\n%s\n' "$status" "$out" | cat -A
}
quote() { printf '%s' "$1" | sed 's/[][\.*^$?+(){}|/]/\\&/g'; }

expect "the scan's open fails" "openat:error=EACCES:when=$scan_open" 0 \
  "$(quote " Checking file : $file")

$(quote " File I/O error while reading...")"
expect "the probe's read fails" "read:error=EIO:when=$probe_read" 0 \
  "$(quote "$stats")

$(quote " File I/O error while reading.")

$(quote " MIDI FILE TRACK LENGTH ERROR!")"
expect "fewer than four bytes at a probed position" "read:retval=0:when=$((probe_read + 1))" 100 \
  "$(quote "$stats")
Runtime error 100 at [0-9A-F]{4}:[0-9A-F]{4}\\."$'\r'
expect "the size cannot be taken" "lseek:error=EIO:when=$first_lseek" 5 \
  "$(quote " Checking file : $file")
Runtime error 005 at [0-9A-F]{4}:[0-9A-F]{4}\\."$'\r'
finish
