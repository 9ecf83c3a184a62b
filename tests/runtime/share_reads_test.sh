#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The record layer on a share that answers reads its own way (the FUSE share
# of the test support): a share that gives at most 512 bytes a read is read
# once, in full blocks; a read that fails with EIO is a run-time stop with
# the system's number, on either side of a block's edge and after a jump.
set -u
checker=$1
share=$2
source "$(dirname "$0")/../support/shell_test.sh"
require_command strace
if [ "$share" = none ] || [ "$(id -u)" != 0 ] || [ ! -c /dev/fuse ]; then
  echo "skipped: needs the FUSE share, root and /dev/fuse"
  exit 77
fi
make_scratch
mounted=
unmount() { [ -n "$mounted" ] && umount "$mounted" 2> /dev/null; mounted=; }
trap 'unmount; rm -rf "$work"' EXIT
mkdir "$work/src" "$work/mnt"
# Mounts the share over the file $1 with the options after it; the file is
# then $work/mnt/<its name>.
mount_share() {
  local source=$1
  shift
  unmount
  "$share" "$@" "$work/mnt" "$source" || { echo "FAIL: the share cannot be mounted"; exit 1; }
  mounted="$work/mnt"
}
header() { printf 'MThd\0\0\0\6\0\1\0\1\1\340'; }
statistics() {
  printf ' Checking file : %s\n Filesize      : %s\n Midiformat    : 1\n Tracks        : 1' "$1" "$2"
}

# 2 MiB of bytes to walk, each of which may begin an id.
{ header; head -c $((2 << 20)) /dev/zero | tr '\0' M; } > "$work/src/walk.mid"
size=$(stat -c %s "$work/src/walk.mid")
mount_share "$work/src/walk.mid" --max-read 512
file="$work/mnt/walk.mid"
out=$(bounded 60 strace -qq -P "$file" -e trace=pread64,preadv2 -o "$work/trace" "$checker" "$file")
check "a share of 512-byte reads: the run ends as on a disk" \
  "$([ "$out" = "$(statistics "$file" "$size")
  FILE OK! " ]; echo $?)"
# The header's read and the walk's: the file's bytes once, and a block
# beyond them at most (the page the header's read takes, read again by the
# walk, and the rest of the last block asked for).
read -r reads got < <(awk '/^pread64\(/ { n++; s += $NF } END { print n, s }' "$work/trace")
echo "$reads reads giving $got bytes, of a file of $size"
check "each byte is read once" "$([ "$got" -le $((size + 65536)) ]; echo $?)"
check "a read for every 512 bytes" "$([ "$reads" -le $((size / 512 + 16)) ]; echo $?)"
# The share gives nothing without a wait: asked so once an open (the header
# check's and the walk's), then read the usual way.
refused=$(grep -c '^preadv2(' "$work/trace")
echo "$refused reads without a wait asked for"
check "a read without a wait is asked for once an open" "$([ "$refused" -le 2 ]; echo $?)"

# A read failing with EIO: the same ending wherever the failing read falls.
# The header's read takes the first page, the walk's the rest of the first
# block, then each block in turn, or after a jump the page it lands in.
{ header; printf 'MTrk\0\1\206\240'; head -c 200000 /dev/zero; } > "$work/src/jump.mid"
{ header; head -c 200000 /dev/zero; } > "$work/src/zeros.mid"
report='Runtime error 005 at [0-9A-F]{4}:[0-9A-F]{4}\.'
for case in "zeros 5000" "zeros 65535" "zeros 65536" "jump 100030"; do
  read -r name at <<< "$case"
  mount_share "$work/src/$name.mid" --eio-at "$at"
  file="$work/mnt/$name.mid"
  bounded 60 "$checker" "$file" > "$work/out"
  status=$?
  out=$(tr -d '\r' < "$work/out")
  shown="$(statistics "$file" 200014)"
  [ "$name" = jump ] && shown="$(statistics "$file" 200022)
  Trk  1 length:   100000    L4:   0 L3:   1 L2: 134 L1: 160"
  ok=1
  [ "$status" = 5 ] && [[ "$out" =~ ^"$shown"$'\n'$report$ ]] && ok=0
  check "$name: EIO at byte $at is run-time stop 005" "$ok"
  [ "$ok" = 0 ] || printf 'status %s, output:\n%s\n' "$status" "$out"
done
finish
