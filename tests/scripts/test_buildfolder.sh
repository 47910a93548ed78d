#!/usr/bin/env bash
# The scripts' build folder in a checkout that was copied or moved with it:
# a cache made for another source folder is started afresh, a cache of this
# folder is kept; the demo's INI names the bench of the checkout it runs in.
# Usage: test_buildfolder.sh <scripts folder>
set -euo pipefail
scripts=$(cd "$1" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
fail() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }

# A checkout of a project that needs no compiler, configured in its build/.
make_checkout() {
  mkdir -p "$1"
  printf 'cmake_minimum_required(VERSION 3.16)\nproject(probe NONE)\n' > "$1/CMakeLists.txt"
  cmake -S "$1" -B "$1/build" > /dev/null
  touch "$1/build/marker"
  mkdir -p "$1/build/demo"
  echo kept > "$1/build/demo/TARVOmonitor.ini"
}
# Runs the scripts' step in `dir`, then the configure the scripts run next.
prepare_and_configure() {
  (cd "$1" && . "$scripts/buildfolder.sh" && fresh_build_folder build 2> /dev/null &&
    cmake -S . -B build > /dev/null 2>&1)
}

make_checkout "$work/a"

# Copied, the old folder still there: CMake alone refuses the cache.
cp -a "$work/a" "$work/copy"
if (cd "$work/copy" && cmake -S . -B build > /dev/null 2>&1); then
  fail "cmake took a cache of another source folder; the case shows nothing"
fi
prepare_and_configure "$work/copy" || fail "copied checkout: configure failed"
[ ! -e "$work/copy/build/marker" ] || fail "copied checkout: the old build folder was kept"
[ "$(cat "$work/copy/build/demo/TARVOmonitor.ini" 2>/dev/null)" = kept ] ||
  fail "copied checkout: the demo's folder was not kept"
grep -q "^CMAKE_HOME_DIRECTORY:INTERNAL=$work/copy\$" "$work/copy/build/CMakeCache.txt" ||
  fail "copied checkout: the new cache does not name the copy"

# Moved: the folder the cache names is gone.
cp -a "$work/a" "$work/gone"
mv "$work/gone" "$work/moved"
prepare_and_configure "$work/moved" || fail "moved checkout: configure failed"
[ ! -e "$work/moved/build/marker" ] || fail "moved checkout: the old build folder was kept"

# Its own cache, also reached through a symbolic link: kept.
prepare_and_configure "$work/a" || fail "own checkout: configure failed"
[ -e "$work/a/build/marker" ] || fail "own checkout: the build folder was removed"
ln -s "$work/a" "$work/link"
prepare_and_configure "$work/link" || fail "linked checkout: configure failed"
[ -e "$work/a/build/marker" ] || fail "linked checkout: the build folder was removed"

# No build folder yet: nothing to do.
mkdir -p "$work/fresh"
(cd "$work/fresh" && . "$scripts/buildfolder.sh" && fresh_build_folder build) || fail "no build folder: failed"
[ ! -e "$work/fresh/build" ] || fail "no build folder: one was made"

# The demo's INI: made when missing, and at every run pointed at this
# checkout's bench, the user's other settings kept by the INI layer's rules.
. "$scripts/demoini.sh"
demo="$work/copy/build/demo"
prepare_demo_ini "$demo/fresh.ini" "$work/copy/build/demo/bus.d/bus" || fail "demo INI: not made"
printf '%s\n' '[Init]' 'AutoConfig=Done' '' '[CAN_HW]' 'Type=CANpari' 'Channel=1' 'TeqConnection=COM1,23480,' \
  "Interface=unix:$work/copy/build/demo/bus.d/bus" '' '[Setup]' 'System=Multi-BMI' > "$work/expected"
cmp -s "$demo/fresh.ini" "$work/expected" || fail "demo INI: the new file is not the demo's"
# The copy's INI as the program wrote it in the original checkout (CR LF),
# with the user's settings, names in other cases, a comment and a later
# section of the same name, which the program never reads.
crlf() { printf '%s\r\n' "$@"; }
crlf '[Init]' 'AutoConfig=Done' '' '[can_hw]' 'Type=PeakUSB' '; interface=unix:/nowhere' \
  ' INTERFACE = unix:/old/checkout/build/demo/bus.d/bus' 'Channel=2' '' '[Setup]' 'System=Multi-BMI-500' \
  '[CAN_HW]' 'Interface=unix:/second' > "$demo/TARVOmonitor.ini"
prepare_demo_ini "$demo/TARVOmonitor.ini" "$work/copy/build/demo/bus.d/bus" || fail "demo INI: not written"
crlf '[Init]' 'AutoConfig=Done' '' '[can_hw]' 'Type=PeakUSB' '; interface=unix:/nowhere' \
  "Interface=unix:$work/copy/build/demo/bus.d/bus" 'Channel=2' '' '[Setup]' 'System=Multi-BMI-500' \
  '[CAN_HW]' 'Interface=unix:/second' > "$work/expected"
cmp -s "$demo/TARVOmonitor.ini" "$work/expected" ||
  fail "demo INI: the bus of the copy is not the one named, or other lines changed: $(cat -A "$demo/TARVOmonitor.ini")"
# No Interface key yet: added at the end of the section; no section: added.
printf '%s\n' '[CAN_HW]' 'Type=CANpari' '' '[Setup]' > "$demo/nokey.ini"
prepare_demo_ini "$demo/nokey.ini" /b/bus
printf '%s\n' '[CAN_HW]' 'Type=CANpari' 'Interface=unix:/b/bus' '' '[Setup]' > "$work/expected"
cmp -s "$demo/nokey.ini" "$work/expected" || fail "demo INI: the key was not added to its section"
printf '%s\n' '[Setup]' 'System=Single-BMI' > "$demo/nosection.ini"
prepare_demo_ini "$demo/nosection.ini" /b/bus
printf '%s\n' '[Setup]' 'System=Single-BMI' '' '[CAN_HW]' 'Interface=unix:/b/bus' > "$work/expected"
cmp -s "$demo/nosection.ini" "$work/expected" || fail "demo INI: the section was not added"

[ "$failures" = 0 ] && echo "all build folder cases pass"
exit "$failures"
