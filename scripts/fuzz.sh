#!/usr/bin/env bash
# Builds the libFuzzer targets into build-fuzz/ (clang, ASan, UBSan) and runs each for
# SECONDS_PER_TARGET (default 60) on a copy of its seed corpus, so the seeds stay as they are.
# Prints executions per second and the total per target; a broken invariant or a crash stops
# the run with the fuzzer's report and the input under build-fuzz/findings/.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds="${1:-60}"
targets=(fuzz_answer fuzz_emulator fuzz_receipt fuzz_ini)

scripts/install-missing.sh clang libclang-rt-14-dev llvm cmake ninja-build

cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_CXX_COMPILER=clang++ -DKVARN_FUZZ=ON -DKVARN_GUI=OFF -DKVARN_TESTS=OFF >/dev/null
cmake --build build-fuzz --target fuzz -j2

export ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1
mkdir -p build-fuzz/findings
failed=0
for t in "${targets[@]}"; do
  work="build-fuzz/corpus-run/$t"
  rm -rf "$work" && mkdir -p "$work"
  cp fuzz/corpus/"$t"/* "$work"/
  log="build-fuzz/$t.log"
  if build-fuzz/fuzz/"$t" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
      -print_final_stats=1 -artifact_prefix=build-fuzz/findings/"$t"- "$work" >"$log" 2>&1; then
    runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log")
    rate=$(sed -n 's/^stat::average_exec_per_sec: *//p' "$log")
    printf '%-14s %10s exec/s %12s executions in %ss\n' "$t" "$rate" "$runs" "$seconds"
  else
    echo "$t: FAILED (log: $log)"
    grep -E 'invariant broken|ERROR|SUMMARY|Test unit written|^artifact_prefix' "$log" || tail -n 30 "$log"
    failed=1
  fi
done
exit "$failed"
