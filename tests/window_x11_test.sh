#!/usr/bin/env bash
# The window under a real X server, driven as a person would: clicks and keystrokes at the
# controls' places, against kvarn-emu behind the port map of a private settings folder.
# Usage: window_x11_test.sh BUILD_DIR ARTIFACT_DIR
set -euo pipefail
# Window titles and arguments are Cyrillic: xdotool and Wine read them through the locale,
# which must be UTF-8 whatever the caller's is.
export LC_ALL=C.UTF-8

bin=$(cd "$1" && pwd)
artifacts=$2
if [ -z "${KVARN_UNDER_XVFB:-}" ]; then
  exec env KVARN_UNDER_XVFB=1 xvfb-run -a -s "-screen 0 1280x1024x24 -nolisten tcp" "$0" "$@"
fi
mkdir -p "$artifacts"
work=$(mktemp -d)
emu_pid=""
app_pid=""
cleanup() {
  [ -n "$app_pid" ] && kill -KILL "$app_pid" 2>/dev/null || true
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

# Waits, at most 10 s, for a process of ours to end; its exit status.
wait_end() {
  local pid=$1
  for _ in $(seq 1 200); do
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.05
  done
  kill -0 "$pid" 2>/dev/null && fail "$2"
  local status=0
  wait "$pid" || status=$?
  return $status
}

# The first visible window whose caption is exactly the one given.
window_named() {
  timeout 10 xdotool search --sync --onlyvisible --name "^$1\$" | head -1
}

export XDG_CONFIG_HOME="$work/xdg"
mkdir -p "$XDG_CONFIG_HOME"
# For the search: no COM port means a device that exists, so nothing is found quickly.
{
  echo "[Ports]"
  for i in 1 2 3 4 5 6 7 8 9; do echo "COM$i=/nonexistent/tty$i"; done
} > "$XDG_CONFIG_HOME/Kvarn_print.ini"

KVARN_UI_LOG="$work/ui.log" QT_QPA_PLATFORM=xcb "$bin/kvarn-print" &
app_pid=$!
wait_for "$work/ui.log" "^tab 3 "
main_window=$(window_named "Кварн-ФР  ПЕЧАТЬ v2.1")
[ -n "$main_window" ] || fail "no window captioned exactly with the program's caption"
xprop -id "$main_window" _NET_WM_NAME | grep -qx '_NET_WM_NAME(UTF8_STRING) = "Кварн-ФР  ПЕЧАТЬ v2.1"' ||
  fail "the caption is not exactly the program's: $(xprop -id "$main_window" _NET_WM_NAME)"
xprop -id "$main_window" _NET_WM_ICON | grep -q "Icon (64 x 64)" ||
  fail "the window has not the program's icon"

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

# Search: its progress shows, and the button that now reads "Остановить поиск" stops it,
# and so does Esc.
progress_count() { grep -c "^panel1 Поиск фискального регистратора: .*, [0-9]* ([0-9]* из [0-9]*)$" "$work/ui.log" || true; }
stopped_count() { grep -c "^panel1 Поиск остановлен\.$" "$work/ui.log" || true; }
wait_count() {  # command, at least, what
  for _ in $(seq 1 200); do
    [ "$($1)" -ge "$2" ] && return 0
    sleep 0.05
  done
  fail "waited in vain for $3"
}
click 312 144 120 25
wait_count progress_count 1 "search progress"
click 312 144 120 25
wait_count stopped_count 1 "the search stopped by its button"
before=$(progress_count)
click 312 144 120 25
wait_count progress_count $((before + 1)) "search progress again"
xdotool key Escape
wait_count stopped_count 2 "the search stopped by Esc"
shot tab1-search-stopped
grep -q "^panel0 COM1 - " "$work/ui.log" && fail "a stopped search connected"
printf '[Ports]\nCOM3=%s\n' "$work/fr" > "$XDG_CONFIG_HOME/Kvarn_print.ini"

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
wait_end "$app_pid" "SIGTERM did not end the window" || fail "the window did not end cleanly"
app_pid=""
grep -q "^closed$" "$work/ui.log" || fail "the window was not closed"
ini=$(cat "$XDG_CONFIG_HOME/Kvarn_print.ini")
grep -q "^1=COM3$" <<<"$ini" || fail "the port was not saved: $ini"
grep -q "^2=115200$" <<<"$ini" || fail "the speed was not saved: $ini"
grep -q "^COM3=$work/fr$" <<<"$ini" || fail "the port map was changed: $ini"

# Closing during a search stops it at once, ends the program and saves the port and speed as
# they were before the search.
printf '[Comport]\n1=COM3\n[Speed]\n2=115200\n[Ports]\n' > "$XDG_CONFIG_HOME/Kvarn_print.ini"
for i in 1 2 3 4 5 6 7 8 9; do echo "COM$i=/nonexistent/tty$i"; done >> "$XDG_CONFIG_HOME/Kvarn_print.ini"
rm -f "$work/ui.log"
KVARN_UI_LOG="$work/ui.log" QT_QPA_PLATFORM=xcb "$bin/kvarn-print" &
app_pid=$!
wait_for "$work/ui.log" "^tab 3 "
click 312 144 120 25
wait_count progress_count 1 "search progress before closing"
kill -TERM "$app_pid"
wait_end "$app_pid" "closing did not end a search" || fail "the window did not end cleanly in a search"
app_pid=""
grep -q "^panel1 Поиск остановлен\.$" "$work/ui.log" || fail "closing did not stop the search"
ini=$(cat "$XDG_CONFIG_HOME/Kvarn_print.ini")
grep -q "^1=COM3$" <<<"$ini" && grep -q "^2=115200$" <<<"$ini" || fail "the search changed the saved port: $ini"

# Settings that cannot be written, and a box open when SIGTERM comes: the box goes, the
# window closes and the program ends, telling why the settings were not saved.
export XDG_CONFIG_HOME="$work/xdg-unwritable"
mkdir -p "$XDG_CONFIG_HOME/Kvarn_print.ini"  # a folder where the file should be
rm -f "$work/ui.log"
KVARN_UI_LOG="$work/ui.log" QT_QPA_PLATFORM=xcb "$bin/kvarn-print" 2> "$work/stderr.txt" &
app_pid=$!
wait_for "$work/ui.log" "^tab 3 "
click 136 144 140 21
xdotool key ctrl+a
xdotool type --delay 30 9600x
click 312 96 120 25
[ -n "$(window_named Kvarn_print)" ] || fail "no error box for a speed that is not a number"
shot error-box
kill -TERM "$app_pid"
wait_end "$app_pid" "SIGTERM did not end the window while a box was open" ||
  fail "the window did not end cleanly with a box open"
app_pid=""
grep -q "^closed$" "$work/ui.log" || fail "the window was not closed"
grep -q "Настройки не сохранены" "$work/stderr.txt" || fail "the settings error was not told"

# Demo mode on a 1280x1024 screen: the paper window beside the main window, the pair
# centred, nothing off the screen.
export XDG_CONFIG_HOME="$work/xdg"
QT_QPA_PLATFORM=xcb "$bin/kvarn-print" --demo &
app_pid=$!
paper_window=$(window_named "Чековая лента")
main_window=$(window_named "Кварн-ФР  ПЕЧАТЬ v2.1")
[ -n "$paper_window" ] && [ -n "$main_window" ] || fail "demo mode did not show both windows"
sleep 0.3
eval "$(xdotool getwindowgeometry --shell "$main_window" | sed 's/^/MAIN_/')"
eval "$(xdotool getwindowgeometry --shell "$paper_window" | sed 's/^/PAPER_/')"
shot demo-pair
for r in "$MAIN_X $MAIN_Y $MAIN_WIDTH $MAIN_HEIGHT" "$PAPER_X $PAPER_Y $PAPER_WIDTH $PAPER_HEIGHT"; do
  read -r x y w h <<<"$r"
  [ "$x" -ge 0 ] && [ "$y" -ge 0 ] && [ $((x + w)) -le 1280 ] && [ $((y + h)) -le 1024 ] ||
    fail "a window is off the screen: $r"
done
[ "$PAPER_X" -ge $((MAIN_X + MAIN_WIDTH)) ] || fail "the paper window covers the main window"
left=$MAIN_X
right=$((1280 - PAPER_X - PAPER_WIDTH))
[ $((left - right)) -le 2 ] && [ $((right - left)) -le 2 ] ||
  fail "the pair is not centred: $left left, $right right"
xprop -id "$paper_window" _NET_WM_ICON | grep -q "Icon (64 x 64)" ||
  fail "the paper window has not the program's icon"
kill -TERM "$app_pid"
wait_end "$app_pid" "SIGTERM did not end demo mode" || fail "demo mode did not end cleanly"
app_pid=""
echo "window under X: all steps passed"
