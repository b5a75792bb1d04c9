#!/usr/bin/env bash
# The window under a real X server, driven as a person would: clicks and keystrokes at the
# controls' places, against kvarn-emu behind the port map of a private settings folder.
# Usage: window_x11_test.sh BUILD_DIR ARTIFACT_DIR
set -euo pipefail

bin=$(cd "$1" && pwd)
artifacts=$2
if [ -z "${KVARN_UNDER_XVFB:-}" ]; then
  exec env KVARN_UNDER_XVFB=1 xvfb-run -a -s "-screen 0 1280x800x24 -nolisten tcp" "$0" "$@"
fi
mkdir -p "$artifacts"
work=$(mktemp -d)
emu_pid=""
app_pid=""
cleanup() {
  [ -n "$app_pid" ] && kill "$app_pid" 2>/dev/null || true
  [ -n "$emu_pid" ] && kill "$emu_pid" 2>/dev/null || true
  wait 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

fail() {
  echo "FAIL: $*"
  echo "--- window log"; cat "$work/ui.log" 2>/dev/null || true
  echo "--- paper"; cat "$work/paper.txt" 2>/dev/null || true
  exit 1
}

# Waits until a file holds a line matching a pattern.
wait_for() {
  local file=$1 pattern=$2
  for _ in $(seq 1 200); do
    grep -q -- "$pattern" "$file" 2>/dev/null && return 0
    sleep 0.05
  done
  fail "waited in vain for '$pattern' in $(basename "$file")"
}

"$bin/kvarn-emu" --link "$work/fr" --paper "$work/paper.txt" > "$work/emu.out" &
emu_pid=$!
wait_for "$work/emu.out" "/dev/"

export XDG_CONFIG_HOME="$work/xdg"
mkdir -p "$XDG_CONFIG_HOME"
printf '[Ports]\nCOM3=%s\n' "$work/fr" > "$XDG_CONFIG_HOME/Kvarn_print.ini"

KVARN_UI_LOG="$work/ui.log" QT_QPA_PLATFORM=xcb "$bin/kvarn-print" &
app_pid=$!
wait_for "$work/ui.log" "^tab 3 "
xdotool search --sync --onlyvisible --name "Кварн-ФР" >/dev/null

read -r _ _ tab0x tab0y _ pagex pagey < <(grep "^tab 0 " "$work/ui.log")
tab_at() { grep "^tab $1 " "$work/ui.log" | awk '{print $3, $4}'; }

# Clicks the middle of a control given as on its tab: left, top, width, height.
click() {
  xdotool mousemove $((pagex + $1 + $3 / 2)) $((pagey + $2 + $4 / 2)) click 1
  sleep 0.2
}
tab() {
  read -r x y < <(tab_at "$1")
  xdotool mousemove "$x" "$y" click 1
  sleep 0.3
}
shot() { import -window root "$artifacts/$1.png"; }
panel_count() { grep -c "^panel1 $1\$" "$work/ui.log" || true; }
wait_ok() {  # waits for one more "done" message than before
  local before=$1
  for _ in $(seq 1 200); do
    [ "$(panel_count 'Команда выполнена.Ошибок нет.')" -gt "$before" ] && return 0
    sleep 0.05
  done
  fail "no success message after $2"
}

# Connect at COM3: type the port into the port box, then "Подключить ФР".
click 136 96 140 21
xdotool key ctrl+a
xdotool type --delay 30 COM3
wait_for "$work/ui.log" "^panel0 COM3$"
ok=$(panel_count 'Команда выполнена.Ошибок нет.')
click 312 96 120 25
wait_for "$work/ui.log" "^panel0 COM3 - 115200$"
wait_ok "$ok" "connect"
shot tab1-connection

# Print the sample the model brought, feed, cut.
tab 3
ok=$(panel_count 'Команда выполнена.Ошибок нет.')
click 472 120 135 25
for _ in $(seq 1 100); do
  [ "$(grep -c . "$work/paper.txt" 2>/dev/null || echo 0)" -ge 16 ] && break
  sleep 0.05
done
grep -q "B │ИТОГ       ≡100.00" "$work/paper.txt" || fail "the bold total line was not printed"
grep -q "ЭКЛЗ 1234567890" "$work/paper.txt" || fail "the sample was not printed to its end"
shot tab4-print
lines=$(wc -l < "$work/paper.txt")
click 472 200 135 25
for _ in $(seq 1 100); do [ "$(wc -l < "$work/paper.txt")" -ge $((lines + 5)) ] && break; sleep 0.05; done
[ "$(wc -l < "$work/paper.txt")" -eq $((lines + 5)) ] || fail "the feed did not move the paper by 5 lines"
click 472 344 135 25
wait_for "$work/paper.txt" "✂"

# Status.
tab 1
ok=$(panel_count 'Команда выполнена.Ошибок нет.')
click 448 192 161 25
wait_ok "$ok" "status"
shot tab2-status

# Date from the PC, set, confirm (the register takes the confirmation only for the same date).
tab 2
click 304 184 129 25
ok=$(panel_count 'Команда выполнена.Ошибок нет.')
click 304 228 129 25
wait_ok "$ok" "set date"
ok=$(panel_count 'Команда выполнена.Ошибок нет.')
click 304 276 129 25
wait_ok "$ok" "confirm date"
shot tab3-date

# Exchange parameters.
tab 0
ok=$(panel_count 'Команда выполнена.Ошибок нет.')
click 312 312 177 25
wait_ok "$ok" "read exchange parameters"
shot tab1-parameters

# Closing saves the port and speed.
kill -TERM "$app_pid"
wait "$app_pid" || fail "the window did not end cleanly"
app_pid=""
grep -q "^closed$" "$work/ui.log" || fail "the window was not closed"
ini=$(cat "$XDG_CONFIG_HOME/Kvarn_print.ini")
grep -q "^1=COM3$" <<<"$ini" || fail "the port was not saved: $ini"
grep -q "^2=115200$" <<<"$ini" || fail "the speed was not saved: $ini"
grep -q "^COM3=$work/fr$" <<<"$ini" || fail "the port map was changed: $ini"
echo "window under X: all steps passed"
