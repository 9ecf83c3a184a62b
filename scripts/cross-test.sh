#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Cross-builds trkprobe and its tests for other Linux architectures with
# Debian's cross tool chain and runs the whole CTest suite there under
# qemu-user: for each architecture named (s390x, arm64, armhf, i386; all
# four when none is), the RelWithDebInfo program, linked statically as
# usual, and its tests in build-cross/ARCH, and a dynamically linked program
# in build-cross/ARCH-dynamic, which must end a run on the example as the
# static one does. Installs what it needs first: the cross compilers,
# qemu-user-static and the GoogleTest sources as the host's Debian packages,
# and the target's terminfo library, whose packages are fetched through an
# apt state of the target's own (build-cross/apt-ARCH: the target's
# architecture, its package lists and cache) and unpacked into
# build-cross/ARCH-root (the toolchain file's TRKPROBE_TARGET_ROOT), so that
# the host's architectures, package lists and libraries are left as they
# are.
#
#   scripts/cross-test.sh [ARCH...]
#   scripts/cross-test.sh --host-packages [ARCH...]   # the host's packages it needs
#
# The tests that trace or inject faults into the checker's system calls
# (strace) would see the emulator's calls: they run on the host only, and are
# reported as skipped here.
set -euo pipefail
cd "$(dirname "$0")/.."
top=$PWD
list_host_packages=no
if [ "${1:-}" = --host-packages ]; then
  list_host_packages=yes
  shift
fi
arches=("$@")
[ "${#arches[@]}" != 0 ] || arches=(s390x arm64 armhf i386)
jobs=$(nproc)

# The compiler's triplet and the emulator of each architecture, one line an
# architecture: "triplet emulator".
architecture() {
  case $1 in
    s390x) echo "s390x-linux-gnu qemu-s390x-static" ;;
    arm64) echo "aarch64-linux-gnu qemu-aarch64-static" ;;
    armhf) echo "arm-linux-gnueabihf qemu-arm-static" ;;
    i386) echo "i686-linux-gnu qemu-i386-static" ;;
    *) echo "unknown architecture: $1 (s390x, arm64, armhf or i386)" >&2; return 1 ;;
  esac
}
prefix_of() { local line; line=$(architecture "$1") && echo "${line% *}"; }
qemu_of() { local line; line=$(architecture "$1") && echo "${line#* }"; }
# The target's packages that hold the terminfo library, its headers and
# pkg-config files, and the C library's compiled locales (the host's are of
# its own byte order and word size).
target_packages=(libncurses-dev libtinfo6 libncurses6 libncursesw6 libc-bin)
# The target's run-time libraries that a package of it depends on: unpacked
# apart (build-cross/ARCH-root/run-time), for dpkg-shlibdeps alone, with
# their shlibs files; the programs run with the cross tool chain's own.
runtime_packages=(libc6 libgcc-s1 libstdc++6)

# What the host needs, for every architecture asked for: the cross
# compilers, the emulator and the GoogleTest sources, all of them the
# host's own packages (no foreign architecture is added to dpkg).
host_packages=(qemu-user-static googletest)
for arch in "${arches[@]}"; do
  host_packages+=("g++-$(prefix_of "$arch")")
done
if [ "$list_host_packages" = yes ]; then
  echo "${host_packages[*]}"
  exit 0
fi
TRKPROBE_EXTRA_PACKAGES="${host_packages[*]}" scripts/setup.sh

# apt-get in the target's own apt state (build-cross/apt-ARCH): the target's
# architecture as the only one, its package lists, cache and an empty
# package database there. Nothing of the host's apt or dpkg is read or
# written but its sources and keys.
target_apt() {
  local arch=$1 state=$top/build-cross/apt-$1
  shift
  apt-get -o Dir::State="$state" -o Dir::State::Lists="$state/lists" -o Dir::State::status="$state/status" \
    -o Dir::Cache="$state/cache" -o APT::Architecture="$arch" -o APT::Architectures::="$arch" "$@"
}

# The target's package lists, fetched into its apt state once.
update_target_lists() {
  local state=build-cross/apt-$1
  mkdir -p "$state/lists/partial" "$state/cache/archives/partial"
  : > "$state/status"
  target_apt "$1" update
  touch "$state/.updated"
}

# The target's packages, unpacked into a folder of their own.
unpack_target() {
  local arch=$1 root=build-cross/$1-root download packages
  [ -f "$root/.unpacked" ] && return
  rm -rf "$root"
  mkdir -p "$root"
  download=$(mktemp -d)
  chmod 755 "$download"
  # apt fetches as its own user where it can.
  chown _apt "$download" 2>/dev/null || true
  [ -f "build-cross/apt-$arch/.updated" ] || update_target_lists "$arch"
  packages=("${target_packages[@]}" "${runtime_packages[@]}")
  # Lists fetched in an earlier run may name versions the archive no longer
  # holds: then they are fetched again, once.
  if ! (cd "$download" && target_apt "$arch" download "${packages[@]}"); then
    update_target_lists "$arch"
    (cd "$download" && target_apt "$arch" download "${packages[@]}")
  fi
  for pkg in "${target_packages[@]}"; do dpkg-deb -x "$download/${pkg}_"*.deb "$root"; done
  for pkg in "${runtime_packages[@]}"; do dpkg-deb -x "$download/${pkg}_"*.deb "$root/run-time"; done
  # What a package linked against these libraries depends on, as their
  # packages say (their shlibs files).
  for pkg in libtinfo6 "${runtime_packages[@]}"; do dpkg-deb -I "$download/${pkg}_"*.deb shlibs; done > "$root/.shlibs"
  rm -rf "$download"
  # Links to absolute paths (libtinfo.so -> /lib/...) point into the folder.
  find "$root" -type l -lname '/*' | while read -r link; do
    ln -sfn "$(realpath -m "$root")$(readlink "$link")" "$link"
  done
  touch "$root/.unpacked"
}

summary=()
for arch in "${arches[@]}"; do
  started=$(date +%s)
  qemu=$(qemu_of "$arch")
  unpack_target "$arch"
  root=$(realpath "build-cross/$arch-root")
  build=build-cross/$arch
  # qemu-i386 7.2 hangs the forked child of a dynamically linked i386
  # program: the test programs are linked statically there.
  static_tests=OFF
  [ "$arch" != i386 ] || static_tests=ON
  cmake -S . -B "$build" -DCMAKE_TOOLCHAIN_FILE="cmake/toolchains/$arch.cmake" -DTRKPROBE_TARGET_ROOT="$root" \
    -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTRKPROBE_WERROR=ON -DCMAKE_DISABLE_FIND_PACKAGE_benchmark=ON \
    -DTRKPROBE_STATIC_TESTS="$static_tests"
  cmake --build "$build" -j "$jobs"
  if readelf -l "$build/trkprobe" | grep -q 'Requesting program interpreter'; then
    echo "$arch: trkprobe is not linked statically" >&2
    exit 1
  fi
  ctest --test-dir "$build" --output-on-failure -j "$jobs" --output-junit "$(realpath "$build")/ctest.xml" |
    tee "$build/ctest.log"
  skipped=$(grep '\*\*\*Skipped' "$build/ctest.log" | sed 's/.*Test *#[0-9]*: \([^ ]*\) .*/\1/' | tr '\n' ' ' | sed 's/ $//')

  # The same program linked dynamically, against the target's shared
  # terminfo library: its run on the example is the static one's.
  dynamic=build-cross/$arch-dynamic
  cmake -S . -B "$dynamic" -DCMAKE_TOOLCHAIN_FILE="cmake/toolchains/$arch.cmake" -DTRKPROBE_TARGET_ROOT="$root" \
    -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTRKPROBE_WERROR=ON -DTRKPROBE_STATIC_RUNTIME=OFF -DBUILD_TESTING=OFF \
    -DCMAKE_DISABLE_FIND_PACKAGE_benchmark=ON > /dev/null
  cmake --build "$dynamic" -j "$jobs" --target trkprobe example > /dev/null
  readelf -d "$dynamic/trkprobe" | grep -q 'NEEDED.*libtinfo' || { echo "$arch: dynamic build without libtinfo" >&2; exit 1; }
  multiarch=$(prefix_of "$arch")
  [ "$arch" != i386 ] || multiarch=i386-linux-gnu
  target_libs=$root/usr/lib/$multiarch:$root/lib/$multiarch
  # A dynamically linked program of the target, under the emulator, killed
  # if it has not ended within a minute. qemu-i386 7.2 spins for ever in a
  # dynamically linked i386 program that starts a thread, as the checker
  # does: where the kernel runs 32-bit x86 programs itself (an x86-64 host
  # with IA-32 emulation, which the static program's run shows), the i386
  # programs run there, through the target's dynamic loader.
  dynamic_where="under $qemu"
  run_dynamic() {
    timeout -s KILL 60 "$qemu" -L "/usr/$(prefix_of "$arch")" -E "LD_LIBRARY_PATH=$target_libs" "$@"
  }
  if [ "$arch" = i386 ]; then
    if "$build/trkprobe" < /dev/null > /dev/null 2>&1; then
      dynamic_where="on the host's kernel"
      run_dynamic() {
        timeout -s KILL 60 "/usr/$(prefix_of "$arch")/lib/ld-linux.so.2" \
          --library-path "/usr/$(prefix_of "$arch")/lib:$target_libs" "$@"
      }
    else
      echo "$arch: this kernel does not run i386 programs and $qemu hangs a dynamically linked one" \
        "that starts a thread: the dynamic build and the package are built, not run" >&2
      dynamic_where=""
      run_dynamic() { "$qemu" "$build/trkprobe" "$build/example.mid"; }
    fi
  fi
  static_out=$("$qemu" "$build/trkprobe" "$build/example.mid" < /dev/null | cat)
  dynamic_out=$(run_dynamic "$dynamic/trkprobe" "$build/example.mid" < /dev/null | cat)
  if [ "$static_out" != "$dynamic_out" ] || ! grep -q 'FILE OK!' <<< "$static_out"; then
    printf '%s: the dynamic program ends otherwise than the static one:\n%s\n---\n%s\n' "$arch" "$static_out" "$dynamic_out" >&2
    exit 1
  fi

  # The Debian package for the target, built as a cross build of the
  # package is (dpkg-buildpackage -a ARCH, the tests left to the suite
  # above) from a copy of the tree, then unpacked: its architecture is the
  # target's and the program in it, linked against the target's libraries,
  # ends a run on the example as the static one does. The target's
  # libraries are not in dpkg's database here, so its build dependencies
  # are not checked (-d) and dpkg-shlibdeps takes the dependencies on them
  # from their packages' own shlibs files (debian/shlibs.local).
  package=$(realpath -m "build-cross/$arch-package")
  rm -rf "$package"
  mkdir -p "$package/trkprobe"
  scripts/source-files.sh | xargs -0 cp -P --parents -t "$package/trkprobe"
  cp "$root/.shlibs" "$package/trkprobe/debian/shlibs.local"
  # CC names the target's C compiler, which dpkg-architecture holds to the
  # architecture asked for.
  if ! (cd "$package/trkprobe" && CC="$(prefix_of "$arch")-gcc" \
        PKG_CONFIG_LIBDIR="$root/usr/lib/$multiarch/pkgconfig:$root/usr/share/pkgconfig" PKG_CONFIG_SYSROOT_DIR="$root" \
        LD_LIBRARY_PATH="$target_libs:$root/run-time/lib/$multiarch:$root/run-time/usr/lib/$multiarch" DEB_BUILD_PROFILES=nocheck DEB_BUILD_OPTIONS="nocheck parallel=$jobs" \
        dpkg-buildpackage -a"$arch" -d -b -us -uc) > "$package/build.log" 2>&1; then
    tail -n 40 "$package/build.log"
    echo "$arch: dpkg-buildpackage -a$arch failed" >&2
    exit 1
  fi
  deb=$(ls "$package"/trkprobe_*_"$arch".deb)
  dpkg-deb -x "$deb" "$package/root"
  package_out=$(run_dynamic "$package/root/usr/bin/trkprobe" "$build/example.mid" < /dev/null | cat)
  if [ "$(dpkg-deb -f "$deb" Architecture)" != "$arch" ] || [ "$package_out" != "$static_out" ]; then
    printf '%s: the package %s (Architecture: %s) ends otherwise:\n%s\n' "$arch" "$deb" \
      "$(dpkg-deb -f "$deb" Architecture)" "$package_out" >&2
    exit 1
  fi
  echo "$arch: $(basename "$deb"): Depends: $(dpkg-deb -f "$deb" Depends)"
  if [ -n "$dynamic_where" ]; then
    dynamic_said="agree, run $dynamic_where"
  else
    dynamic_said="built"
  fi
  summary+=("$arch: every test passed under $qemu but those run on the host only (${skipped:-none}); the dynamic build and the package $(basename "$deb") $dynamic_said; $(($(date +%s) - started)) s")
done
printf 'cross: %s\n' "${summary[@]}"
