#!/usr/bin/env bash
# Sets up, builds and starts the program in demo mode: the window against the register
# emulator, no hardware needed.
set -euo pipefail
cd "$(dirname "$0")/.."
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  echo "No display. Run the window under Xvfb:  xvfb-run -a scripts/run.sh"
  echo "or use the command line, which needs none:  scripts/build.sh && build/kvarn-cli --help"
  exit 1
fi
scripts/setup.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build --target kvarn-print kvarn-emu
exec build/kvarn-print --demo "$@"
