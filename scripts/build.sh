#!/usr/bin/env bash
# Builds into build/ (and, with --sanitize, the core and its tests into build-asan/).
set -euo pipefail
cd "$(dirname "$0")/.."
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j2
if [ "${1:-}" = "--sanitize" ]; then
  cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DKVARN_GUI=OFF -DKVARN_SANITIZE=ON >/dev/null
  cmake --build build-asan -j2
fi
