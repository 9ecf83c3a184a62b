#!/bin/sh
# SPDX-License-Identifier: MIT
# trkprobe-folder: checks every MIDI file of the folders and files it is
# given with trkprobe, several runs at a time, and prints one line for each
# damaged file (and each file with a header warning), in bytewise order of
# the names, then a line of counts. Status 0 when every file is sound, 1
# when one or more are damaged, 2 when it could not do its work (no
# checker, a name given that does not exist, a folder it could not read).
#
#   trkprobe-folder FOLDER|FILE...
#
# Names may hold any byte: they travel between find, sort and xargs ended
# by NUL bytes, and are shown as the checker's plain output shows them (its
# " Checking file : " line), with stand-ins for control bytes.
set -u

me=trkprobe-folder
if [ "$#" = 0 ]; then
  echo "usage: $me FOLDER|FILE..." >&2
  exit 2
fi

# The checker: TRKPROBE when set, else the one beside this script (the
# build folder's, or the installed one), else the first on PATH.
checker=${TRKPROBE:-}
if [ -z "$checker" ]; then
  case $0 in
    */*) [ -x "${0%/*}/trkprobe" ] && [ ! -d "${0%/*}/trkprobe" ] && checker=${0%/*}/trkprobe ;;
  esac
fi
[ -n "$checker" ] || checker=$(command -v trkprobe) || checker=
case $checker in
  '') echo "$me: no trkprobe found, beside this script or on PATH (or set TRKPROBE)" >&2
      exit 2 ;;
  */*) ;;
  *) checker=$(command -v -- "$checker") || { echo "$me: $TRKPROBE not found" >&2; exit 2; } ;;
esac
if [ ! -x "$checker" ] || [ -d "$checker" ]; then
  echo "$me: $checker is not a program" >&2
  exit 2
fi
# Seconds a run may take before it counts as damaged (a file on a share that
# hangs, say): no run holds the rest up for ever.
bound=${TRKPROBE_FOLDER_TIMEOUT:-60}
case $bound in
  '' | *[!0-9]* | 0) echo "$me: TRKPROBE_FOLDER_TIMEOUT must be a whole number of seconds" >&2
                     exit 2 ;;
esac

# Every name given must exist (a dangling symbolic link is a name that
# exists: the checker says it cannot open it). A name starting with - is
# given to find and the checker as ./NAME, which neither takes for an option.
for name; do
  if [ ! -e "$name" ] && [ ! -L "$name" ]; then
    echo "$me: $name: no such file or folder" >&2
    exit 2
  fi
done

tmp=$(mktemp -d "${TMPDIR:-/tmp}/trkprobe-folder.XXXXXX") || exit 2
trap 'rm -rf "$tmp"' EXIT
trap 'exit 130' INT
trap 'exit 143' TERM
trap 'exit 129' HUP
mkdir "$tmp/results"

# The list of files, each ended by NUL: in folders, every entry that is not
# a folder whose name ends in .mid, .midi or .kar, in any case; a file named
# itself is checked whatever its name. A symbolic link named is followed,
# those inside the folders are not.
status=0
for name; do
  case $name in -*) name=./$name ;; esac
  if [ -d "$name" ]; then
    find -H "$name" ! -type d \( -name '*.[Mm][Ii][Dd]' -o -name '*.[Mm][Ii][Dd][Ii]' \
      -o -name '*.[Kk][Aa][Rr]' \) -print0 || status=2
  else
    printf '%s\0' "$name"
  fi
done > "$tmp/names"
[ "$status" = 0 ] || echo "$me: not every folder could be read" >&2

# One run: the checker on the file, standard input from /dev/null and its
# plain output into a file, within the bound. It appends a record to a file
# of its process's own, one line of three fields split by tabs: the name's
# bytes in hexadecimal (which sort as the bytes do), s, w or d (sound, with
# a warning, damaged), and the line to print. Neither the hexadecimal nor
# the shown name holds a tab or a line end.
cat > "$tmp/one" << 'EOF'
f=$1
out=$tmp/out.$$
timeout -k 5 "$bound" "$checker" "$f" < /dev/null > "$out" 2> /dev/null
code=$?
shown=$(sed -n '1s/^ Checking file : //p' "$out")
if [ -z "$shown" ]; then
  shown=$(printf '%s' "$f" | LC_ALL=C tr '\000-\037\177' '?')
fi
last=$(tail -n 1 "$out" | tr -d '\r')
kind=d
case $code:$last in
  "0:  FILE OK! ")
    if grep -qx ' Header error' "$out"; then
      kind=w verdict="the header's length is not below the file's size; sound otherwise"
    else
      kind=s verdict=
    fi ;;
  "0: This is NOT valid midi file! ")
    verdict="not a MIDI file: it does not begin with a header chunk (MThd)" ;;
  "0: CAN'T OPEN FILE: "*)
    verdict="cannot be opened: missing, not readable, or not a regular file" ;;
  "0: MIDI FILE TRACK LENGTH ERROR!")
    verdict="a track runs past the end of the file: the file is cut short or the track's length is wrong" ;;
  "0: MIDI FILE ERROR! This file is full bullshit!")
    verdict="more track chunks than the header declares" ;;
  "0: File I/O error while reading...")
    verdict="changed or replaced while it was being checked" ;;
  100:*) verdict="ends inside its header or inside a track's length (run-time error 100)" ;;
  215:*) verdict="a length or a size of 2 GiB or more (run-time error 215)" ;;
  12:*) verdict="memory ran out (run-time error 012)" ;;
  124:*) verdict="no verdict within $bound seconds" ;;
  255:*) verdict="stopped with Ctrl-C" ;;
  *)
    if [ "$code" -gt 128 ]; then
      verdict="the check was ended by signal $((code - 128))"
    elif [ "$code" != 0 ]; then
      verdict="$(printf 'a read of the file failed (run-time error %03d)' "$code")"
    else
      verdict="no verdict from the checker"
    fi ;;
esac
rm -f "$out"
hex=$(printf '%s' "$f" | od -An -v -tx1 | tr -d ' \n')
case $kind in
  s) line= ;;
  w) line="warning: $shown: $verdict" ;;
  d) line="damaged: $shown: $verdict" ;;
esac
printf '%s\t%s\t%s\n' "$hex" "$kind" "$line" >> "$tmp/results/$$"
EOF

jobs=$(nproc 2> /dev/null || getconf _NPROCESSORS_ONLN 2> /dev/null || echo 1)
export tmp checker bound
LC_ALL=C sort -z -u "$tmp/names" | xargs -0 -r -n 1 -P "$jobs" sh "$tmp/one"

# The records in the names' bytewise order, their lines and the counts.
find "$tmp/results" -type f -exec cat {} + | LC_ALL=C sort -t "$(printf '\t')" -k1,1 |
  LC_ALL=C awk -F '\t' '
    { files++ }
    $2 == "w" { warned++ }
    $2 == "d" { damaged++ }
    $2 != "s" { print substr($0, length($1) + length($2) + 3) }
    END {
      printf "%d %s checked: %d sound", files, files == 1 ? "file" : "files", files - damaged
      if (warned) printf " (%d with a header warning)", warned
      printf ", %d damaged\n", damaged
      exit damaged > 0
    }' || { [ "$status" = 0 ] && status=1; }
exit "$status"
