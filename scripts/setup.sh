#!/usr/bin/env bash
# Installs the packages that building, testing and benchmarking trkprobe
# need, where the machine lacks them; with the argument "build", only those
# that building the program needs. Needs root (or sudo) only when something
# is missing.
set -euo pipefail
packages=(cmake make g++ pkgconf libncurses-dev ncurses-base)
if [ "${1:-}" != build ]; then
  packages+=(libgtest-dev libbenchmark-dev tmux strace util-linux bsdutils python3 time clang
             libclang-rt-14-dev dpkg-dev debhelper lintian man-db fuse3 libfuse3-dev)
fi
packages+=(${TRKPROBE_EXTRA_PACKAGES:-})
missing=()
for pkg in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$pkg")
  fi
done
# A python3 outside the package system serves as well.
if command -v python3 >/dev/null; then
  missing=("${missing[@]/python3/}")
fi
read -r -a missing <<< "${missing[*]}"
[ "${#missing[@]}" = 0 ] && exit 0
echo "installing: ${missing[*]}"
sudo=""
[ "$(id -u)" = 0 ] || sudo="sudo"
$sudo apt-get update
DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y --no-install-recommends "${missing[@]}"
