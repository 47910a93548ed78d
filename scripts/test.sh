#!/usr/bin/env bash
# Installs what the build needs (Debian 12), builds everything and runs every
# test. The dictionary and the fuzz corpora also run under AddressSanitizer.
set -euo pipefail
cd "$(dirname "$0")/.."

. scripts/deps.sh
. scripts/buildfolder.sh

jobs=$(nproc)
fresh_build_folder build
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build build -j"$jobs"
(cd build && QT_QPA_PLATFORM=offscreen ctest --output-on-failure -j"$jobs")

# The databases go through SQLCipher alone: a second SQLite (the system
# library or Qt's SQL module with its plugin) must not be linked in.
if ldd build/bin/TARVOmonitor | grep -Ei 'libsqlite3|Qt6Sql'; then
  echo "TARVOmonitor links libsqlite3 or Qt6Sql" >&2
  exit 1
fi

# Under AddressSanitizer: the dictionary's life cycle, and every fuzz corpus
# replayed, each input in a buffer of exactly its size, so that a read past
# an input stops the run.
fresh_build_folder build-asan
cmake -S . -B build-asan -DCMAKE_BUILD_TYPE=Debug -DTARVO_ASAN=ON
cmake --build build-asan -j"$jobs" --target test_dictionary fuzz_replays
(cd build-asan && QT_QPA_PLATFORM=offscreen ASAN_OPTIONS=detect_leaks=1 ctest --output-on-failure -j"$jobs" -R '^(dictionary|fuzz_.*)$')
