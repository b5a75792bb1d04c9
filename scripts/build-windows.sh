#!/usr/bin/env bash
# Cross-builds kvarn-cli.exe and the core's Windows tests into build-windows/ with MinGW-w64,
# then packs kvarn-cli.exe and the README into a ZIP there. Installs what it needs on Debian,
# only what is missing.
set -euo pipefail
cd "$(dirname "$0")/.."

packages=(cmake ninja-build g++-mingw-w64-x86-64-posix googletest)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  sudo=""
  [ "$(id -u)" -ne 0 ] && sudo="sudo"
  echo "Installing: ${missing[*]}"
  $sudo apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

cmake -S . -B build-windows -G Ninja -DCMAKE_BUILD_TYPE=Release \
  -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake -DKVARN_GUI=OFF >/dev/null
cmake --build build-windows -j2
(cd build-windows && cpack -G ZIP >/dev/null)
ls build-windows/kvarn-print-*-win64.zip
