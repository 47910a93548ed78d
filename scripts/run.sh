#!/usr/bin/env bash
# Installs what the build needs (Debian 12), builds TARVOmonitor and the
# simulated BMI bench, and starts the program against the bench: three BMIs
# of a multi-BMI system at 250 kbit/s on a private test bus.
#
# The program runs from its own folder, build/demo, beside its
# TARVOmonitor.ini (made at the first run; edit it to change the demo; its
# [CAN_HW] Interface is set to this checkout's bench at every run) and its
# secrets file (made at every run, mode 0600). The bench stops when the
# program ends. Its frames go to build/demo/bmisim.log.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)

. scripts/deps.sh
. scripts/buildfolder.sh
. scripts/demoini.sh

fresh_build_folder build
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build build -j"$(nproc)" --target TARVOmonitor bmisim

# The program folder of the demo. The program reads its files beside its
# executable, so it gets a copy of its own.
demo="$root/build/demo"
mkdir -p "$demo"
cp -f "$root/build/bin/TARVOmonitor" "$demo/TARVOmonitor"
# The values list of the life-data-memory report; one the user edited stays.
cp -n "$root/config/LifeDataMemory.tvd" "$demo/LifeDataMemory.tvd"

# The test bus lives in a folder only this user may enter.
busdir="$demo/bus.d"
mkdir -p "$busdir"
chmod 700 "$busdir"
bus="$busdir/bus"

bench_file="$root/config/demo-bench.json"
prepare_demo_ini "$demo/TARVOmonitor.ini" "$bus"

# The secrets: the demo's own access-level password hashes (the README names
# the passwords), the database and lock entries of the default file and the
# access codes the bench's BMIs accept.
patterns=$(grep -o '"accessPatterns"[^]]*]' "$bench_file" | grep -o '[0-9A-Fa-f]\{16\}')
secrets="$demo/TARVOmonitor.secrets"
umask 077
{
  echo "; TARVOmonitor secrets of the demo (made by scripts/run.sh). Keep it private."
  awk '/^\[/ { keep = ($0 == "[Access]") } keep' "$root/config/demo.secrets"
  awk '/^\[/ { keep = ($0 == "[Database]" || $0 == "[ServiceLock]") } keep' "$root/config/TARVOmonitor.secrets"
  echo "[Bus]"
  level=0
  for p in $patterns; do
    echo "AccessPattern$level=$p"
    level=$((level + 1))
  done
} > "$secrets"
chmod 600 "$secrets"
umask 022

# Every variable of the dictionary answers, beside those the file gives.
"$root/build/tools/bmisim/bmisim" "$bus" "$bench_file" --dictionary > "$demo/bmisim.log" 2>&1 &
bench_pid=$!
trap 'kill "$bench_pid" 2>/dev/null || true; wait "$bench_pid" 2>/dev/null || true' EXIT
for _ in $(seq 50); do
  [ -S "$bus" ] && break
  kill -0 "$bench_pid" 2>/dev/null || { cat "$demo/bmisim.log" >&2; exit 1; }
  sleep 0.1
done

echo "TARVOmonitor runs in $demo against the simulated bench on unix:$bus"
status=0
"$demo/TARVOmonitor" || status=$?
exit "$status"
