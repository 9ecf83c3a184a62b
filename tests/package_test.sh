#!/usr/bin/env bash
# The Debian package the build makes (cpack -G DEB), unpacked into a scratch
# root as dpkg would install it: the program runs from there and its manual
# page is in place, compressed and of this version.
set -u
build=$1
version=$2
source "$(dirname "$0")/support/shell_test.sh"
require_command dpkg-deb
make_scratch
(cd "$build" && cpack -G DEB -B "$work/package" > "$work/cpack.log" 2>&1)
check "cpack makes a package" "$?"
deb=$(ls "$work"/package/*.deb 2>/dev/null | head -1)
dpkg-deb -x "$deb" "$work/root"
check "the package unpacks" "$?"
check "it is named and versioned" \
  "$([ "$(dpkg-deb -f "$deb" Package Version)" = "$(printf 'Package: trkprobe\nVersion: %s' "$version")" ]; echo $?)"
out=$("$work/root/usr/bin/trkprobe" < /dev/null)
status=$?
check "the program runs from the unpacked root" "$([ "$status" = 0 ]; echo $?)"
check "and writes its usage line" "$([ "$out" = "$(printf '\n USE:   TRKPROBE <filename.ext> ')" ]; echo $?)"
manual=$work/root/usr/share/man/man1/trkprobe.1.gz
check "the manual page is compressed" "$(gzip -t "$manual"; echo $?)"
check "the manual page carries the version" \
  "$(gzip -dc "$manual" | head -1 | grep -qF "\"trkprobe $version\""; echo $?)"
if command -v man > /dev/null; then
  check "man renders the manual page" \
    "$(MANWIDTH=80 man -l "$manual" 2> /dev/null | grep -q '^ENVIRONMENT'; echo $?)"
fi
[ "$failed" = 0 ] || cat "$work/cpack.log"
finish
