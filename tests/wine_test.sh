#!/usr/bin/env bash
# The Windows build under Wine: the core's tests built for Windows, then kvarn-cli.exe end to
# end against the Linux kvarn-emu, reached through a COM port of a private Wine prefix that
# points at the emulator's pseudo-terminal. What kvarn-cli.exe sends must be byte for byte
# what the Linux kvarn-cli sends.
#   wine_test.sh LINUX_BUILD_DIR WINDOWS_BUILD_DIR
# Exits 77 (skipped) when the Windows build is not there.
set -uo pipefail
# Arguments are Cyrillic: Wine reads the command line through the locale, which must be UTF-8
# whatever the caller's is.
export LC_ALL=C.UTF-8

linux=$(realpath "$1")
windows=$(realpath -m "$2")
wine=${KVARN_WINE:-/usr/lib/wine/wine64}
wineserver=$(dirname "$wine")/wineserver
cli_exe="$windows/kvarn-cli.exe"

if [ ! -f "$cli_exe" ]; then
  echo "no Windows build in $windows (scripts/build-windows.sh makes it): skipped"
  exit 77
fi

work=$(mktemp -d "${TMPDIR:-/tmp}/kvarn-wine.XXXXXX")
export WINEPREFIX="$work/prefix" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
export XDG_CONFIG_HOME="$work/linux-config"  # the Linux kvarn-cli's settings: none
mkdir -p "$XDG_CONFIG_HOME"
emulators=()

cleanup() {
  for pid in "${emulators[@]}"; do kill "$pid" 2>/dev/null; done
  for pid in "${emulators[@]}"; do wait "$pid" 2>/dev/null; done
  WINEPREFIX="$work/prefix" timeout 20 "$wineserver" -k 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT

passed=0
failed=0
pass() { passed=$((passed + 1)); echo "ok   $1"; }
fail() { failed=$((failed + 1)); echo "FAIL $1"; }
check() {  # check NAME COMMAND...
  local name=$1
  shift
  if "$@"; then
    pass "$name"
  else
    fail "$name"
    sed 's/^/     | /' "$work/w.out" "$work/w.err" 2>/dev/null | tail -n 20
  fi
}

# One prefix for the whole run.
if ! timeout 120 "$wine" wineboot -i >"$work/wineboot.log" 2>&1; then
  cat "$work/wineboot.log"
  echo "wineboot failed"
  exit 1
fi

# kvarn-emu in the background; its device becomes COMn of the prefix. Sets `device`.
start_emu() {  # start_emu N OPTIONS...
  local n=$1
  shift
  local out="$work/emu$n.out"
  "$linux/kvarn-emu" --paper "$work/paper$n.txt" "$@" >"$out" 2>&1 &
  emulators+=($!)
  device=""
  for _ in $(seq 100); do
    device=$(head -n1 "$out" 2>/dev/null)
    [ -n "$device" ] && break
    sleep 0.05
  done
  [ -n "$device" ] || { echo "kvarn-emu did not start"; exit 1; }
  ln -sfn "$device" "$WINEPREFIX/dosdevices/com$n"
}

# kvarn-cli.exe: status in $rc, output in $work/w.out and $work/w.err (CR LF made LF).
wcli() {
  timeout 60 "$wine" "$cli_exe" "$@" >"$work/w.out.raw" 2>"$work/w.err.raw"
  rc=$?
  tr -d '\r' <"$work/w.out.raw" >"$work/w.out"
  tr -d '\r' <"$work/w.err.raw" >"$work/w.err"
}

# The Linux kvarn-cli: status in $lrc, output in $work/l.out and $work/l.err.
lcli() {
  timeout 60 "$linux/kvarn-cli" "$@" >"$work/l.out" 2>"$work/l.err"
  lrc=$?
}

# The byte columns of a --trace log, one line per run of one direction, timestamps dropped.
frames() {
  awk '$2 == "PC>" || $2 == "<FR" {
         dir = $2; $1 = ""; $2 = ""; gsub(/^ +/, "")
         if (dir == last) { line = line " " $0 } else { if (line != "") print line; line = dir " " $0; last = dir }
       }
       END { if (line != "") print line }' "$1"
}
sent() { frames "$1" | grep '^PC>'; }

same_frames() {  # same_frames KIND: both logs' frames of that kind (all, or sent) agree
  local w l
  if [ "$1" = all ]; then w=$(frames "$work/w.err"); l=$(frames "$work/l.err")
  else w=$(sent "$work/w.err"); l=$(sent "$work/l.err"); fi
  if [ -n "$w" ] && [ "$w" = "$l" ]; then return 0; fi
  diff <(echo "$l") <(echo "$w") | head -20
  return 1
}
has() { grep -qF -- "$1" "$2"; }

# --- (a) the core's tests, built for Windows ----------------------------------------------
start_emu 9
for exe in "$windows"/tests/*_test.exe; do
  name=$(basename "$exe" .exe)
  if KVARN_TEST_COM=COM9 timeout 180 "$wine" "$exe" --gtest_filter=-LivePortGone.* \
    >"$work/$name.log" 2>&1; then
    pass "$name.exe ($(grep -o '[0-9]* tests\? from .* ran' "$work/$name.log" | head -n1))"
  else
    tail -n 40 "$work/$name.log"
    fail "$name.exe"
  fi
done

# The device goes while the line waits on it: the emulator stops once the test has begun.
start_emu 8
emu8=${emulators[-1]}
KVARN_TEST_COM=COM8 timeout 60 "$wine" "$windows/tests/win32_test.exe" \
  --gtest_filter=LivePortGone.* >"$work/gone.log" 2>&1 &
gone_test=$!
for _ in $(seq 400); do
  grep -q '^\[ RUN' "$work/gone.log" 2>/dev/null && break
  sleep 0.05
done
sleep 0.5
kill "$emu8"
if wait "$gone_test"; then
  pass "win32_test.exe: a hung-up line closes itself"
else
  tail -n 20 "$work/gone.log"
  fail "win32_test.exe: a hung-up line closes itself"
fi

# --- (b) kvarn-cli.exe against kvarn-emu ----------------------------------------------------
start_emu 3 --speed 115200
win=(--port COM3 --speed 115200 --trace)
start_emu 4 --speed 115200  # the Linux kvarn-cli's own register, in the same state
lin_device=$device
lin=(--port "$lin_device" --speed 115200 --trace)

wcli "${win[@]}" connect
check "connect: ready, model name in UTF-8" \
  test "$rc" = 0 -a "$(cat "$work/w.out")" = "КВАРН-ФР-К"
lcli "${lin[@]}" connect
check "connect: the same bytes as on Linux" same_frames all

wcli --port COM3 --speed 115200 --model "Касса-2000" connect
check "a Cyrillic argument arrives whole" test "$rc" = 0 -a "$(cat "$work/w.out")" = "Касса-2000"

wcli "${win[@]}" status
check "status: six lines" test "$rc" = 0 -a "$(wc -l <"$work/w.out")" = 6
lcli "${lin[@]}" status
check "status: the same request as on Linux" same_frames sent

for step in "set-date 01.02.25" "confirm-date 01.02.25" "set-time 12:34:56"; do
  wcli "${win[@]}" $step
  wrc=$rc
  lcli "${lin[@]}" $step
  check "$step: done" test "$wrc" = 0 -a "$lrc" = 0
  check "$step: the same frames as on Linux" same_frames all
done

wcli "${win[@]}" read-params
wout=$(cat "$work/w.out")
lcli "${lin[@]}" read-params
check "read-params: $wout, as on Linux" test "$rc" = 0 -a "$wout" = "$(cat "$work/l.out")"

wcli "${win[@]}" print
wrc=$rc
lcli "${lin[@]}" print
check "print the sample: done" test "$wrc" = 0 -a "$lrc" = 0
check "print the sample: every frame as on Linux" same_frames all
check "print the sample: the same paper" cmp -s "$work/paper3.txt" "$work/paper4.txt"

wcli "${win[@]}" set-params 9600 150
check "set-params 9600 150: done" test "$rc" = 0
wcli "${win[@]}" connect
check "reconnect at the old speed: the register is silent" test "$rc" = 3
wcli --port COM3 --speed 9600 read-params
check "reconnect at 9600: it answers" test "$rc" = 0 -a "$(cat "$work/w.out")" = "9600 150"

start_emu 5 --busy
wcli --port COM5 --speed 115200 --trace connect
check "a busy register: exit 3, three probes" \
  test "$rc" = 3 -a "$(grep -c 'PC> 05' "$work/w.err")" = 3
check "a busy register: its message" has "ФР занят." "$work/w.err"

start_emu 6 --speed 9600
wcli --port COM6 --speed 115200 connect
check "a silent register: exit 3" test "$rc" = 3
check "a silent register: no link" has "С ФР нет связи" "$work/w.err"
wcli --port COM6 --speed 9600 connect
check "the same register at its speed: it answers" test "$rc" = 0

wcli --port COM42 --speed 115200 connect
check "a port that does not exist: exit 3" test "$rc" = 3
check "a port that does not exist: no link" has "С ФР нет связи" "$work/w.err"

wcli --speed 9600x --port COM3 connect
check "a speed that does not convert: exit 2" test "$rc" = 2

echo "$passed passed, $failed failed"
[ "$failed" = 0 ]
