#!/usr/bin/env bash
# Sets up, builds and runs every test: the full build (with the Windows build under Wine),
# then the core again under AddressSanitizer and UndefinedBehaviorSanitizer.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
scripts/build.sh --sanitize
scripts/build-windows.sh  # tested under Wine by the full build's ctest
mkdir -p artifacts
(cd build && ctest --output-on-failure -j2)
(cd build-asan && ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 ctest --output-on-failure -j2)
scripts/fuzz.sh 10
