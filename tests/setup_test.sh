#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# scripts/setup.sh counts a package as installed in each state dpkg has for
# an installed one (its triggers still pending or awaited while another
# install runs) and installs the packages that really are missing, and only
# those. dpkg-query, apt-get and sudo are stand-ins on PATH: dpkg-query
# answers from a table, apt-get notes how it was called.
set -u
setup=$1
source "$(dirname "$0")/support/shell_test.sh"
make_scratch
mkdir -p "$work/bin"
# The table: "package state" lines; a package not in it is unknown to dpkg.
# It answers -f '${db:Status-Status}' and -f '${Status}' as dpkg-query does.
cat > "$work/bin/dpkg-query" << 'EOF'
#!/bin/sh
pkg=$(eval "echo \${$#}")
state=$(awk -v p="$pkg" '$1 == p { print $2 }' "$STATES")
[ -n "$state" ] || { echo "dpkg-query: no packages found matching $pkg" >&2; exit 1; }
case "$*" in
  *'${Status}'*) printf 'install ok %s' "$state" ;;
  *) echo "$state" ;;
esac
EOF
cat > "$work/bin/apt-get" << 'EOF'
#!/bin/sh
echo "$*" >> "$CALLS"
EOF
printf '#!/bin/sh\nexec "$@"\n' > "$work/bin/sudo"
chmod +x "$work/bin/"*

# One case: the state of man-db (the others installed; "absent": unknown to
# dpkg), then the packages apt-get must be asked to install ("" for no
# call of apt-get at all).
run_case() {
  local state=$1 want=$2 got
  {
    for pkg in cmake make g++ pkgconf libncurses-dev ncurses-base; do echo "$pkg installed"; done
    [ "$state" = absent ] || echo "man-db $state"
  } > "$work/states"
  : > "$work/calls"
  PATH="$work/bin:$PATH" STATES="$work/states" CALLS="$work/calls" TRKPROBE_EXTRA_PACKAGES=man-db \
    TRKPROBE_APT_UPDATED= bash "$setup" build > "$work/out" 2>&1
  local status=$?
  got=$(sed -n 's/.* install -y --no-install-recommends //p' "$work/calls")
  if [ -z "$want" ]; then
    check "man-db $state: no apt-get" "$([ "$status" = 0 ] && [ ! -s "$work/calls" ]; echo $?)"
  else
    check "man-db $state: apt-get update, then install $want alone" \
      "$([ "$status" = 0 ] && [ "$(head -n 1 "$work/calls")" = "-o DPkg::Lock::Timeout=600 update" ] &&
         [ "$got" = "$want" ]; echo $?)"
  fi
}

run_case installed ""
run_case triggers-pending ""
run_case triggers-awaited ""
run_case unpacked man-db
run_case half-configured man-db
run_case config-files man-db
run_case not-installed man-db
run_case absent man-db
finish
