#!/usr/bin/env bash
# The scripts' build folder in a checkout that was copied or moved with it:
# a cache made for another source folder is started afresh, a cache of this
# folder is kept. Usage: test_buildfolder.sh <scripts folder>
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

[ "$failures" = 0 ] && echo "all build folder cases pass"
exit "$failures"
