#!/usr/bin/env bash
# Sets up, builds and starts the program in demo mode: the window against the register
# emulator, no hardware needed.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
scripts/build.sh
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  echo "No display. Run the window under Xvfb:  xvfb-run -a build/kvarn-print --demo"
  echo "or use the command line, which needs none:  build/kvarn-cli --help"
  exit 1
fi
exec build/kvarn-print --demo "$@"
