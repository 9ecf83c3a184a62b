# SPDX-License-Identifier: MIT
# Shared by the shell tests of the built program: a scratch folder, a small
# well-formed file, skipping when a tool is missing, and the pass/fail count.

# Skips the test (status 77) unless the command exists.
require_command() {
  if ! command -v "$1" >/dev/null; then
    echo "skipped: $1 is not installed"
    exit 77
  fi
}

# The emulator the target's programs run under in a cross build (CTest sets
# TRKPROBE_EMULATOR; empty on the host): put before the checker as
# "${emulator[@]}".
read -r -a emulator <<< "${TRKPROBE_EMULATOR:-}"

# Skips the test (status 77) under an emulator: a trace or an injected fault
# of the checker's system calls would act on the emulator's own calls.
host_architecture_only() {
  if [ "${#emulator[@]}" != 0 ]; then
    echo "skipped: traces system calls, which under ${emulator[0]} are the emulator's"
    exit 77
  fi
}

# Runs a command with a bound of $1 seconds, in a process group of its own
# (timeout's), ended past the bound (SIGTERM, then SIGKILL 5 s later): the
# command's status is then 124 or 137, which fails the check that reads it.
bounded() {
  local seconds=$1
  shift
  timeout -k 5 "$seconds" "$@"
}

# A scratch folder in $work, removed when the test ends.
make_scratch() {
  work=$(mktemp -d)
  trap 'rm -rf "$work"' EXIT
}

# A header declaring one track, and one track of four bytes: 26 bytes.
write_small_midi() {
  printf 'MThd\0\0\0\6\0\1\0\1\1\340MTrk\0\0\0\4abcd' > "$1"
}

passed=0
failed=0

# Counts one check: its name, then 0 when it held.
check() {
  if [ "$2" = 0 ]; then
    echo "ok: $1"
    passed=$((passed + 1))
  else
    echo "FAIL: $1"
    failed=$((failed + 1))
  fi
}

# Prints the count and ends with the test's status.
finish() {
  echo "$passed passed, $failed failed"
  [ "$failed" = 0 ]
  exit
}
