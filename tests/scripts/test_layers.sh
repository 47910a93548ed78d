#!/usr/bin/env bash
# The layers of src/: each folder builds one library, and a file includes
# only headers of its own folder and of the libraries its library links,
# directly or through others. Usage: test_layers.sh <source root>
set -euo pipefail
root=$(cd "$1" && pwd)
cd "$root"
failures=0
fail() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }

# Folder of a library: tarvo_ui_main -> ui/main.
folder_of() { local n=${1#tarvo_}; echo "${n//_//}"; }

declare -A links   # folder -> folders its library links directly
folders=()
while IFS= read -r cm; do
  dir=${cm#src/}
  dir=${dir%/CMakeLists.txt}
  n=$(grep -cE '^\s*add_library\(' "$cm" || true)
  if [ "$n" != 1 ]; then
    fail "src/$dir builds $n libraries, not one"
  fi
  lib=$(grep -oE 'add_library\(\s*tarvo_[a-z_]+' "$cm" | head -1 | grep -oE 'tarvo_[a-z_]+' || true)
  if [ -n "$lib" ] && [ "$(folder_of "$lib")" != "$dir" ]; then
    fail "src/$dir builds $lib, whose name says another folder"
  fi
  folders+=("$dir")
  deps=""
  for d in $(grep -hoE 'tarvo_[a-z_]+' <(grep -A3 'target_link_libraries' "$cm")); do
    [ "$d" = "$lib" ] || deps="$deps $(folder_of "$d")"
  done
  links[$dir]=$deps
done < <(find src -name CMakeLists.txt | sort)

# Every folder a library reaches through its links.
reach() {
  local start=$1 seen=" $1 " queue=("$1") cur d
  while [ ${#queue[@]} -gt 0 ]; do
    cur=${queue[0]}
    queue=("${queue[@]:1}")
    for d in ${links[$cur]:-}; do
      case "$seen" in *" $d "*) ;; *) seen="$seen$d "; queue+=("$d") ;; esac
    done
  done
  echo "$seen"
}

for dir in "${folders[@]}"; do
  allowed=$(reach "$dir")
  while IFS= read -r line; do
    file=${line%%:*}
    [[ ${line#*:} =~ \#include\ \"([^\"]+)\" ]] || continue
    inc=${BASH_REMATCH[1]}
    # The folder of src/ the header lives in (the longest that matches).
    target=""
    for f in "${folders[@]}"; do
      case "$inc" in "$f"/*) [ ${#f} -gt ${#target} ] && target=$f ;; esac
    done
    [ -n "$target" ] || continue
    case "$allowed" in
      *" $target "*) ;;
      *) fail "$file includes $inc, but src/$dir does not link the library of src/$target" ;;
    esac
  done < <(grep -HE '^\s*#include "' src/"$dir"/*.h src/"$dir"/*.cpp 2> /dev/null || true)
done

if [ "$failures" -gt 0 ]; then
  echo "$failures layer violations" >&2
  exit 1
fi
echo "layers: ${#folders[@]} folders, one library each, includes within their links"
