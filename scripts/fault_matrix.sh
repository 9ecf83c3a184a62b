#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The fault matrix: every system call the checker's working thread makes on
# a small well-formed file is made to fail in turn, once, with EIO, EINTR,
# EAGAIN, ENOMEM and ENOSPC (strace's fault injection), in plain output (to
# a file) and on a terminal (a pseudo-terminal made by script(1)). Each row
# must end as the table below says for that call and error; on the terminal
# the terminal's modes (stty -g) must also be as before. Prints one line per
# row that does not, and a count; the status is 0 when every row held.
#
#   scripts/fault_matrix.sh [checker] [jobs]
#
# Takes some seconds; scripts/test.sh runs it over the plain build. Each run
# has a bound (20 s), past which strace and the checker are ended (their
# process group, timeout's) and the row counts as a hang; once one has hung,
# the rows not yet started are not run, so that a checker that never ends
# fails the matrix in about that bound instead of once a row.
set -euo pipefail
checker=$(realpath "${1:-build/trkprobe}")
jobs=${2:-$(nproc)}
for tool in strace script stty; do
  command -v "$tool" >/dev/null || { echo "needs $tool"; exit 77; }
done
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
file="$work/f.mid"
printf 'MThd\0\0\0\6\0\1\0\1\1\340MTrk\0\0\0\4abcd' > "$file"
errors=(EIO EINTR EAGAIN ENOMEM ENOSPC)
declare -A number=([EIO]=5 [EINTR]=4 [EAGAIN]=11 [ENOMEM]=12 [ENOSPC]=28)

# The expected ending of a row, from what the call does in a normal run (its
# part, below) and the error:
#   ok         status 0 and "FILE OK!": the failure is carried on after
#              (retried, or something the run does without)
#   cant-open  status 0 and " CAN'T OPEN FILE: ": the header check could not
#              open the file or look at it
#   scan-open  status 0 and " File I/O error while reading...": the same for
#              the scan's own open of the file
#   stop       run-time stop with the error's number as status, the report
#              "Runtime error NNN" shown
#   no-start   the C library's start-up, before the program's first call:
#              whatever it does, the program has not written anything
# The part of a call: "start-up" before the program's own first call, "open1"
# and "open2" for the looks at the file and the calls on it of the header
# check and of the scan, "output" for writes to standard output, "other".
expected() {
  local part=$1 name=$2 error=$3
  case "$part:$name" in
    start-up:*) echo no-start ;;
    open1:newfstatat | open1:openat | open1:fstatfs) echo cant-open ;;
    open2:newfstatat | open2:openat | open2:fstatfs) echo scan-open ;;
    # Reads of the file: an interrupted one is read again (16 in a row would
    # be a run-time stop; a row interrupts one), any other failure
    # ends as a run-time stop with its number, whichever read it is; a read
    # of what the page cache holds that would have to wait (EAGAIN) is made
    # again the usual way.
    open?:pread64) [ "$error" = EINTR ] && echo ok || echo stop ;;
    open?:preadv2) case "$error" in EINTR | EAGAIN) echo ok ;; *) echo stop ;; esac ;;
    # The file's size and its close: checked at once.
    open?:lseek | open?:close) echo stop ;;
    # The output: an interrupted or would-block write is carried on; any
    # other failure is lost output, a run-time stop with its number.
    output:write) case "$error" in EINTR | EAGAIN) echo ok ;; *) echo stop ;; esac ;;
    # Everything else (signal set-up, the signal thread, the terminal's modes
    # and size, terminfo) the run does without.
    *) echo ok ;;
  esac
}

# The working thread's calls of a normal run (strace follows no other
# thread), numbered per name as strace's when= counts them: "name n part
# line".
calls() {
  local trace=$1
  awk -v file="\"$file\"" '
    {
      line = $0
      if (line ~ /^<\.\.\./ || line ~ /^\+\+\+/ || line ~ /^---/) next
      name = line; sub(/\(.*/, "", name)
      # Not failed: the program itself, its end, and brk, which the kernel
      # fails by returning the break unchanged, never with an error number
      # (an injected one corrupts the C library'"'"'s note of the break).
      if (name == "execve" || name == "exit_group" || name == "brk") next
      # Nor the C library'"'"'s wake-up of a once-only initialisation (the
      # character conversions a locale loads, on a terminal): the kernel
      # never fails a wake of a private futex, and the C library aborts
      # on an injected error. Counted, so that later futex calls keep
      # their numbers.
      if (name == "futex" && line ~ /FUTEX_WAKE/) { seen[name]++; next }
      if (line ~ /^fcntl\(0, F_GETFD/) started = 1
      part = "other"
      args = line; sub(/^[a-z0-9_]+\(/, "", args)
      if (!started) {
        part = "start-up"
      } else if (index(args, "AT_FDCWD, " file) == 1) {
        part = "open" (opens + 1)
        if (name == "openat") { opens++; fd = line; sub(/.*= /, "", fd); sub(/ .*/, "", fd) }
      } else if (fd != "" && index(args, fd ",") == 1 || args == fd ")" || index(args, fd ")") == 1) {
        part = "open" opens
        if (name == "close") fd = ""
      } else if (name == "write" && index(args, "1,") == 1) {
        part = "output"
      }
      print name, ++seen[name], part, line
    }' "$trace"
}

# One run with the call failing; prints the row's ending:
# "status out-kind modes-kept".
run_plain() {
  local inject=$1 out status
  out=$(timeout -k 5 20 strace -qq -o /dev/null -e inject="$inject" "$checker" "$file" 2>&1 < /dev/null) && status=0 || status=$?
  classify "$status" "$out" same
}

run_terminal() {
  local inject=$1 dir status out
  dir=$(mktemp -d -p "$work")
  # The session script makes is one process group (its shell's, with the
  # checker in the foreground), which timeout's own group does not hold:
  # the run is bounded inside it (in the foreground, where the checker can
  # take the terminal) and the group ended once script has ended.
  TERM=xterm-256color timeout -k 5 40 script -qec "echo \$\$ > '$dir/group'; stty -g > '$dir/before'; \
    timeout --foreground -k 5 20 strace -qq -o /dev/null \
    -e inject='$inject' '$checker' '$file'; echo \$? > '$dir/rc'; stty -g > '$dir/after'" \
    "$dir/typescript" > /dev/null 2>&1 < /dev/null || true
  if [ -s "$dir/group" ]; then kill -KILL -- "-$(cat "$dir/group")" 2> /dev/null || true; fi
  status=$(cat "$dir/rc" 2>/dev/null || echo hang)
  out=$(cat "$dir/typescript" 2>/dev/null || true)
  if cmp -s "$dir/before" "$dir/after"; then classify "$status" "$out" same; else classify "$status" "$out" changed; fi
}

classify() {
  local status=$1 out=$2 modes=$3 kind=other
  if [ "$status" = 124 ] || [ "$status" = 137 ] || [ "$status" = hang ]; then
    kind=hang
  elif [[ "$out" == *"Runtime error "* ]]; then
    kind=stop
  elif [[ "$out" == *"FILE OK!"* ]]; then
    kind=ok
  elif [[ "$out" == *"CAN'T OPEN FILE: "* ]]; then
    kind=cant-open
  elif [[ "$out" == *"reading..."* ]]; then
    kind=scan-open
  elif [ -z "$out" ] || [[ "$out" != *"Checking file"* ]]; then
    kind=no-start
  fi
  echo "$status $kind $modes"
}

# One row: mode name n part error line; prints it when it does not hold.
row() {
  local mode=$1 name=$2 n=$3 part=$4 error=$5 call=$6 want got status kind modes
  if [ -e "$work/hung" ]; then
    echo "not run"
    return
  fi
  want=$(expected "$part" "$name" "$error")
  got=$("run_$mode" "$name:error=$error:when=$n")
  read -r status kind modes <<< "$got"
  [ "$kind" != hang ] || : > "$work/hung"
  local good=1
  case "$want" in
    ok | cant-open | scan-open) [ "$kind" = "$want" ] && [ "$status" = 0 ] || good=0 ;;
    stop) [ "$kind" = stop ] && [ "$status" = "${number[$error]}" ] || good=0 ;;
    no-start) [ "$kind" = no-start ] || [ "$kind" = ok ] || good=0 ;;
  esac
  [ "$modes" = same ] || good=0
  if [ "$good" = 1 ]; then
    echo "ok"
  else
    echo "FAIL $mode $name#$n ($part) $error: want $want, got status $status ($kind, modes $modes): ${call:0:60}"
  fi
}
export -f row expected run_plain run_terminal classify
export checker file work
export number_list="EIO=5 EINTR=4 EAGAIN=11 ENOMEM=12 ENOSPC=28"

timeout -k 5 20 strace -qq -o "$work/plain.trace" "$checker" "$file" > /dev/null
TERM=xterm-256color timeout -k 5 40 script -qec \
  "timeout --foreground -k 5 20 strace -qq -o '$work/terminal.trace' '$checker' '$file'" /dev/null > /dev/null
{
  for mode in plain terminal; do
    calls "$work/$mode.trace" | while read -r name n part line; do
      for error in "${errors[@]}"; do
        printf '%s\0%s\0%s\0%s\0%s\0%s\0' "$mode" "$name" "$n" "$part" "$error" "$line"
      done
    done
  done
} > "$work/rows"
total=$(tr -cd '\0' < "$work/rows" | wc -c)
total=$((total / 6))
echo "$total rows (calls of the working thread x ${#errors[@]} errors x 2 outputs)"
xargs -0 -n 6 -P "$jobs" bash -c 'declare -A number; for p in $number_list; do number[${p%=*}]=${p#*=}; done; row "$@"' _ \
  < "$work/rows" > "$work/results"
grep -v -e '^ok$' -e '^not run$' "$work/results" | sort || true
failed=$(grep -vc '^ok$' "$work/results" || true)
not_run=$(grep -c '^not run$' "$work/results" || true)
echo "$((total - failed)) held, $failed did not"
[ "$not_run" = 0 ] || echo "$not_run of them not run: a run before them hung"
[ "$failed" = 0 ]
