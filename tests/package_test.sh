#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The packages: the Debian source and binary packages, built as Debian
# builds them (dpkg-buildpackage from a copy of the source tree; it writes
# ../*.deb), lintian with every tag shown (pedantic and info ones too,
# overridden in debian/ where they are meant), the binary package installed
# with dpkg into a scratch root, where the program runs and its manual page
# is read, and removed from it again; then the build's tarball (cpack) and
# the hardening of its program, as readelf shows it. A step whose output
# the later ones need ends the test when it fails, its log shown.
set -u
source=$1
version=$2
# The build folder whose tarball is checked, and how its program is linked
# there (static-pie, static or dynamic).
build=$3
linking=$4
# The strip tool of the build's tool chain, which cpack strips the
# tarball's program with.
strip_tool=${5:-strip}
source "$(dirname "$0")/support/shell_test.sh"
require_command dpkg-buildpackage
require_command dh
require_command lintian
make_scratch

# Counts a check whose output the later steps need; when it failed, shows
# what follows it (a log's name, or a command's output on standard input)
# and ends the test.
needed() {
  check "$1" "$2"
  [ "$2" = 0 ] && return
  echo "the later checks need this one: not run"
  cat
  finish
}

# The tree as a fresh clone has it: its source files alone, whatever build
# folders it holds.
tree=$work/src/trkprobe-$version
mkdir -p "$tree"
(cd "$source" && bash scripts/source-files.sh | xargs -0 cp -P --parents -t "$tree")
needed "the tree is copied" "$([ -f "$tree/debian/rules" ]; echo $?)" < /dev/null

(cd "$tree" && DEB_BUILD_OPTIONS="parallel=$(nproc)" dpkg-buildpackage -us -uc) \
  > "$work/build.log" 2>&1
status=$?
deb=$(ls "$work"/src/trkprobe_*.deb 2> /dev/null | head -1)
dsc=$(ls "$work"/src/trkprobe_*.dsc 2> /dev/null | head -1)
changes=$(ls "$work"/src/trkprobe_*.changes 2> /dev/null | head -1)
# The tests the package's build ran that failed, as CTest lists them.
inner=$(sed -n '/^The following tests FAILED:/,/^[^[:space:]]/s/^[[:space:]]\{1,\}[0-9]* - //p' "$work/build.log")
if [ -n "$inner" ]; then
  echo "the tests that failed in the package's build:"
  sed 's/^/  /' <<< "$inner"
fi
needed "dpkg-buildpackage builds the source and the binary package" \
  "$([ "$status" = 0 ] && [ -f "$deb" ] && [ -f "$dsc" ] && [ -f "$changes" ]; echo $?)" \
  < <(tail -n 60 "$work/build.log")
check "and runs the tests at build time" \
  "$(grep -Eq '^100% tests passed, 0 tests failed out of [1-9]' "$work/build.log"; echo $?)"

# The README's commands, on the source package and on the upload of both;
# then every tag, pedantic and informational ones too, shown on both.
for file in "$dsc" "$changes"; do
  [ -f "$file" ] && lintian --pedantic --fail-on error,warning "$file" >> "$work/lintian.log" 2>&1
  check "lintian --pedantic --fail-on error,warning passes on ${file##*/}" "$?"
done
lintian --pedantic -I --fail-on error,warning,info,pedantic "$changes" >> "$work/lintian.log" 2>&1
check "lintian shows no tag that is not overridden" "$?"
# The source package made again from the tree the build has just been made
# in (a copy of it, so that the first one's files stay): it holds what the
# first holds, none of the build's files, and lintian says of it what it
# says of the first.
rebuilt=$work/rebuilt
mkdir -p "$rebuilt"
cp -a "$tree" "$rebuilt/"
(cd "$rebuilt/${tree##*/}" && dpkg-source -b .) > "$work/rebuilt.log" 2>&1
check "dpkg-source -b . after the build makes a source package" "$?"
members() { tar -tJf "$1" 2> /dev/null | sort; }
check "which holds the same files as the one made before the build" \
  "$([ -n "$(members "$work/src/trkprobe_$version.tar.xz")" ] &&
     [ "$(members "$work/src/trkprobe_$version.tar.xz")" = "$(members "$rebuilt/trkprobe_$version.tar.xz")" ]
     echo $?)"
lintian --pedantic -I "$dsc" > "$work/lintian-dsc.log" 2>&1
lintian --pedantic -I "$rebuilt/trkprobe_$version.dsc" > "$work/lintian-rebuilt.log" 2>&1
check "and lintian shows the same tags on it" \
  "$(cmp -s "$work/lintian-dsc.log" "$work/lintian-rebuilt.log"; echo $?)"
cat "$work/lintian-dsc.log" "$work/lintian-rebuilt.log" "$work/rebuilt.log" >> "$work/lintian.log"
check "it is named and versioned" \
  "$([ "$(dpkg-deb -f "$deb" Package Version)" = "$(printf 'Package: trkprobe\nVersion: %s' "$version")" ]; echo $?)"
check "the program is linked dynamically" \
  "$(dpkg-deb -f "$deb" Depends | grep -q 'libtinfo'; echo $?)"

# A root of its own for dpkg, with an empty database and its own log, so
# that nothing of the machine's dpkg is written; what the program links
# against comes from this machine.
root=$work/root
mkdir -p "$root/var/lib/dpkg/info" "$root/var/lib/dpkg/updates" "$root/var/log"
: > "$root/var/lib/dpkg/status"
scratch_dpkg() {
  dpkg --root="$root" --admindir="$root/var/lib/dpkg" --log="$root/var/log/dpkg.log" \
    --force-not-root --force-script-chrootless "$@"
}
scratch_dpkg --force-depends -i "$deb" > "$work/dpkg.log" 2>&1
needed "dpkg installs it into the scratch root" "$?" < "$work/dpkg.log"
out=$("$root/usr/bin/trkprobe" < /dev/null)
status=$?
check "the program runs from the scratch root" "$([ "$status" = 0 ]; echo $?)"
check "and writes its usage line" "$([ "$out" = "$(printf '\n USE:   TRKPROBE <filename.ext> ')" ]; echo $?)"
mkdir "$work/songs"
write_small_midi "$work/songs/f.mid"
check "and checks a file" \
  "$("$root/usr/bin/trkprobe" "$work/songs/f.mid" | tail -n 1 | grep -qx '  FILE OK! '; echo $?)"
check "the folder script checks a folder with the program beside it" \
  "$([ "$(PATH=/usr/bin:/bin "$root/usr/bin/trkprobe-folder" "$work/songs" 2>&1)" = \
       "1 file checked: 1 sound, 0 damaged" ]; echo $?)"
manual=$root/usr/share/man/man1/trkprobe.1.gz
check "the manual page carries the version" \
  "$(gzip -dc "$manual" | grep -m1 "^\.TH" | grep -qF "\"trkprobe $version\""; echo $?)"
if command -v man > /dev/null; then
  warnings=$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -E UTF-8 -l "$manual" 2>&1 > "$work/manual.txt")
  check "man renders the manual page without a warning" \
    "$([ -z "$warnings" ] && grep -q '^COPYRIGHT' "$work/manual.txt"; echo $?)"
  folder_warnings=$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -E UTF-8 \
    -l "$root/usr/share/man/man1/trkprobe-folder.1.gz" 2>&1 > "$work/folder-manual.txt")
  check "and the folder script's without a warning" \
    "$([ -z "$folder_warnings" ] && grep -q '^EXIT STATUS' "$work/folder-manual.txt"; echo $?)"
  warnings=$warnings$folder_warnings
fi
readme=$(gzip -dc "$root/usr/share/doc/trkprobe/README.md.gz" 2> /dev/null)
check "the README there is the users' part, ending before the tests" \
  "$(grep -q '^## Verdicts and statuses' <<< "$readme" && ! grep -q 'scripts/test.sh' <<< "$readme"; echo $?)"
check "the licence and the changelog are in place" \
  "$([ -f "$root/usr/share/doc/trkprobe/copyright" ] && [ -f "$root/usr/share/doc/trkprobe/changelog.gz" ]; echo $?)"
# The package's autopkgtest, on the programs and manual pages of the
# scratch root.
mkdir "$work/autopkgtest"
(cd "$work" && PATH=$root/usr/bin:$PATH MANPATH=$root/usr/share/man AUTOPKGTEST_TMP=$work/autopkgtest \
  sh "$tree/debian/tests/check-files") > "$work/autopkgtest.log" 2>&1
check "the autopkgtest passes there" "$?"
scratch_dpkg -r trkprobe >> "$work/dpkg.log" 2>&1
check "dpkg removes it" "$?"
check "and leaves no file of it behind" \
  "$([ -z "$(find "$root/usr" -type f 2> /dev/null)" ]; echo $?)"
check "dpkg logged the install and the removal in the scratch root" \
  "$(grep -q ' install trkprobe:' "$root/var/log/dpkg.log" &&
     grep -q ' remove trkprobe:' "$root/var/log/dpkg.log"; echo $?)"

# The tarball of the build's program (CPack, its files written here): named
# for the machine's Debian architecture, holding the program, its manual
# page, the README and the licence. Its program is the build's, stripped:
# linked as the build says (static-pie, static or dynamic), with its
# relocations made at start and then read-only, and the build's own code
# compiled with the stack protector, which the build's debug information
# names for each of its files; a build without debug information (Release)
# says so, and the package's build, which has it, is checked either way.
(cd "$build" && cpack -B "$work/cpack") > "$work/cpack.log" 2>&1
name=trkprobe-$version-$(dpkg --print-architecture)
needed "cpack makes $name.tar.gz" "$([ -f "$work/cpack/$name.tar.gz" ]; echo $?)" < "$work/cpack.log"
tar -C "$work" -xzf "$work/cpack/$name.tar.gz"
check "which holds the program, the folder script, their manual pages, the README and the licence" \
  "$([ "$(cd "$work/$name" && find . -type f | sort | tr '\n' ' ')" = \
       "./bin/trkprobe ./bin/trkprobe-folder ./share/doc/trkprobe/LICENSE ./share/doc/trkprobe/README.md ./share/man/man1/trkprobe-folder.1.gz ./share/man/man1/trkprobe.1.gz " ]
     echo $?)"
program=$work/$name/bin/trkprobe
"$strip_tool" -o "$work/stripped" "$build/trkprobe"
check "its program is the build's, stripped" "$(cmp -s "$work/stripped" "$program"; echo $?)"
check "and checks a file" "$("$program" "$work/songs/f.mid" | tail -n 1 | grep -qx '  FILE OK! '; echo $?)"
check "and its folder script a folder" \
  "$([ "$(PATH=/usr/bin:/bin "$work/$name/bin/trkprobe-folder" "$work/songs" 2>&1)" = \
       "1 file checked: 1 sound, 0 damaged" ]; echo $?)"
type=$(readelf -h "$program" | grep -E '^ *Type:')
interpreter=$(readelf -l "$program" | grep -o 'Requesting program interpreter.*')
relro=$(readelf -l "$program" | grep -E '^ *GNU_RELRO')
flags=$(readelf -d "$program" | grep -E '\((FLAGS|FLAGS_1)\)')
printf 'readelf: %s\n' "$type" "${interpreter:-no program interpreter}" "$relro" "$flags"
case "$linking" in
  static-pie) want_type=DYN want_interpreter=no ;;
  static) want_type=EXEC want_interpreter=no ;;
  *) want_type="" want_interpreter=yes ;;
esac
check "it is linked $linking" \
  "$([[ -z "$want_type" || "$type" == *" $want_type "* ]] &&
     [ "$([ -n "$interpreter" ] && echo yes || echo no)" = "$want_interpreter" ]; echo $?)"
# A program linked statically at a fixed address has no dynamic section, and
# no relocations but its own to make at start.
check "with full RELRO: its relocations made at start (BIND_NOW) and then read-only" \
  "$([ -n "$relro" ] && { [ "$linking" = static ] ||
     { grep -q 'BIND_NOW' <<< "$flags" && grep -q 'Flags:.*NOW' <<< "$flags"; }; }; echo $?)"

# The units of a program's own C++ code as its debug information names
# them, each with the flags it was compiled with (GCC records them, clang
# with -grecord-command-line, which the build adds).
own_units() {
  readelf --debug-dump=info "$1" 2> /dev/null | grep -E 'DW_AT_producer.*(GNU C\+\+|clang version)'
}
# Checks that each unit of the program $2 was compiled with the stack
# protector; $1 names it.
stack_protector() {
  local producers
  producers=$(own_units "$2")
  echo "readelf: $1: $(grep -c . <<< "$producers") units of its own code, $(grep -c -- -fstack-protector-strong <<< "$producers") of them with -fstack-protector-strong"
  check "$1: the stack protector in each unit of its own code" \
    "$([ -n "$producers" ] && ! grep -vq -- -fstack-protector-strong <<< "$producers"; echo $?)"
}
if readelf -S "$build/trkprobe" | grep -q '\.debug_info'; then
  stack_protector "the build's program" "$build/trkprobe"
else
  echo "not checked: the stack protector in the build's program, which has no debug information to name its flags"
fi
stack_protector "the package's program" "$(ls "$tree"/obj-*/trkprobe | head -n 1)"

if [ "$failed" != 0 ]; then
  tail -n 60 "$work/build.log"
  cat "$work/lintian.log" "$work/dpkg.log" "$work/cpack.log" "$work/autopkgtest.log"
  [ -n "${warnings:-}" ] && echo "$warnings"
fi
finish
