#!/usr/bin/env bash
# Cross-builds kvarn-cli.exe and the core's Windows tests into build-windows/ with MinGW-w64,
# then packs kvarn-cli.exe and the README into a ZIP there. Installs what it needs on Debian,
# only what is missing.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-missing.sh cmake ninja-build g++-mingw-w64-x86-64-posix googletest

cmake -S . -B build-windows -G Ninja -DCMAKE_BUILD_TYPE=Release \
  -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake -DKVARN_GUI=OFF >/dev/null
cmake --build build-windows -j2
(cd build-windows && cpack -G ZIP >/dev/null)
ls build-windows/kvarn-print-*-win64.zip
