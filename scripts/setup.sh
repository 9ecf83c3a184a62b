#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Installs the packages that building, testing and benchmarking trkprobe
# need, where the machine lacks them; with the argument "build", only those
# that building the program needs. Needs root (or sudo) only when something
# is missing.
set -euo pipefail
packages=(cmake make g++ pkgconf libncurses-dev ncurses-base)
if [ "${1:-}" != build ]; then
  packages+=(libgtest-dev libbenchmark-dev tmux strace util-linux bsdutils python3 time clang
             dpkg-dev debhelper lintian man-db fuse3 libfuse3-dev xvfb xterm xdotool x11-utils
             clang-format)
fi
packages+=(${TRKPROBE_EXTRA_PACKAGES:-})

sudo=""
[ "$(id -u)" = 0 ] || sudo="sudo"
# One update a run: a caller that has just updated the lists says so.
updated=${TRKPROBE_APT_UPDATED:+yes}
updated=${updated:-no}

# Whether dpkg has the package installed: "installed", or installed with
# its triggers still to run ("triggers-pending", "triggers-awaited", as
# while another install is going on). One line an installed architecture.
is_installed() {
  local state
  while read -r state; do
    case "$state" in
      installed | triggers-pending | triggers-awaited) return 0 ;;
    esac
  done < <(dpkg-query -W -f='${db:Status-Status}\n' "$1" 2>/dev/null)
  return 1
}

# Installs those of the given packages that are not installed.
install_missing() {
  local missing=()
  local pkg
  for pkg in "$@"; do
    is_installed "$pkg" || missing+=("$pkg")
  done
  # A python3 outside the package system serves as well.
  if command -v python3 >/dev/null; then
    missing=("${missing[@]/python3/}")
  fi
  read -r -a missing <<< "${missing[*]}"
  [ "${#missing[@]}" = 0 ] && return 0
  echo "installing: ${missing[*]}"
  if [ "$updated" = no ]; then
    $sudo apt-get -o DPkg::Lock::Timeout=600 update
    updated=yes
  fi
  DEBIAN_FRONTEND=noninteractive $sudo apt-get -o DPkg::Lock::Timeout=600 install -y \
    --no-install-recommends "${missing[@]}"
}

install_missing "${packages[@]}"
if [ "${1:-}" != build ]; then
  # The sanitizer and fuzzer run-times of the clang installed, whatever its
  # version (Debian names the package after clang's major version).
  clang_major=$(clang -dumpversion | cut -d. -f1)
  install_missing "libclang-rt-${clang_major}-dev"
fi
