# Starts a build folder afresh when its CMake cache was made for another
# source folder (a checkout copied or moved with its build folders), since
# CMake refuses such a cache (sourced by the scripts; run from the checkout).
# The demo's folder (its INI, databases and acquisition files) is the user's
# and stays.
fresh_build_folder() {
  local dir=$1 cache="$1/CMakeCache.txt" home here
  [ -f "$cache" ] || return 0
  home=$(sed -n 's/^CMAKE_HOME_DIRECTORY:INTERNAL=//p' "$cache")
  here=$(pwd -P)
  if [ -z "$home" ] || [ "$(cd "$home" 2>/dev/null && pwd -P)" != "$here" ]; then
    echo "$dir was made for the source folder ${home:-(unknown)}; starting it afresh for $here" >&2
    find "$dir" -mindepth 1 -maxdepth 1 ! -name demo -exec rm -rf -- {} +
  fi
}
