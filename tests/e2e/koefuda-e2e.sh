#!/usr/bin/env bash
# The koefuda program as a user meets it: its window on an X display with a window manager,
# mouse clicks on its buttons, and the sound that reaches a sound server's null sink.
# Run it under scripts/with-xvfb.sh and scripts/with-sound-server.sh (CTest does, once under
# PulseAudio and once under PipeWire):
#
#   koefuda-e2e.sh KOEFUDA FIXTURE_DECK OUTPUT_FOLDER
#
# Screenshots of the window and of its error box go to OUTPUT_FOLDER.
#
# KOEFUDA_WRAPPER, when set, is a command line the program runs under, for instance
# "valgrind --tool=memcheck --error-exitcode=97 --log-file=/tmp/memcheck.%p"; KOEFUDA_PATIENCE
# multiplies how long each step may take (1 unless set), for a wrapper that makes the program slow.
set -uo pipefail

koefuda=$(realpath "$1")
deck=$(realpath "$2")
output=$3
mkdir -p "$output"

read -ra wrapper <<<"${KOEFUDA_WRAPPER:-}"
# An absolute path, so that the run with an empty PATH below still finds it.
[ ${#wrapper[@]} -gt 0 ] && wrapper[0]=$(command -v "${wrapper[0]}")
patience=${KOEFUDA_PATIENCE:-1}
tries() { seq $(($1 * patience)); }

work=$(mktemp -d "${TMPDIR:-/tmp}/koefuda-e2e.XXXXXX")
app_pid=""
recorder_pid=""
failures=0

clean_up() {
  [ -n "$recorder_pid" ] && kill "$recorder_pid" 2>/dev/null
  [ -n "$app_pid" ] && kill "$app_pid" 2>/dev/null
  rm -rf "$work"
}
trap clean_up EXIT

. "$(dirname "$0")/../support/shell/check.sh"

give_up() {
  echo "FAIL - $*"
  echo "--- koefuda's output:"
  cat "$work"/*.log 2>/dev/null
  exit 1
}

# --- windows ---------------------------------------------------------------------------------

# The visible windows of the process, one id a line.
windows_of() {
  xdotool search --onlyvisible --pid "$1" 2>/dev/null
}

# Waits until the process shows a window named NAME other than EXCEPT; prints its id.
wait_for_window() {  # wait_for_window PID NAME [EXCEPT]
  local id
  for _ in $(tries 150); do
    for id in $(windows_of "$1"); do
      [ "$id" != "${3:-}" ] && [ "$(xdotool getwindowname "$id")" = "$2" ] && {
        echo "$id"
        return 0
      }
    done
    sleep 0.1
  done
  return 1
}

wait_for_window_gone() {  # wait_for_window_gone ID
  for _ in $(tries 100); do
    xwininfo -id "$1" 2>/dev/null | grep -q 'Map State: IsViewable' || return 0
    sleep 0.1
  done
  return 1
}

# Waits for the program to end (killing it after 10 s) and sets exit_code.
wait_for_exit() {
  for _ in $(tries 100); do
    kill -0 "$app_pid" 2>/dev/null || break
    sleep 0.1
  done
  kill -0 "$app_pid" 2>/dev/null && kill -KILL "$app_pid"
  wait "$app_pid"
  exit_code=$?
  app_pid=""
}

window_value() {  # window_value ID "xwininfo field"
  xwininfo -id "$1" | sed -n "s/^ *$2: *//p"
}

client_size() { echo "$(window_value "$1" Width)x$(window_value "$1" Height)"; }

# The outer top-left corner: the client's corner less its offset inside the frame.
frame_position() {
  echo "$(($(window_value "$1" 'Absolute upper-left X') - $(window_value "$1" 'Relative upper-left X'))),$(($(window_value "$1" 'Absolute upper-left Y') - $(window_value "$1" 'Relative upper-left Y')))"
}

click() {  # click WINDOW X Y, in client coordinates
  xdotool mousemove --window "$1" "$2" "$3" click 1
}

# --- sound -----------------------------------------------------------------------------------

# record FILE: records the sink until stop_recording; returns once the recording has begun.
record() {
  parec -d test.monitor --latency-msec=10 --format=s16le --rate=16000 --channels=1 >"$1" &
  recorder_pid=$!
  for _ in $(tries 200); do
    [ -s "$1" ] && return 0
    sleep 0.01
  done
  give_up "parec records nothing from the sink's monitor"
}

stop_recording() {
  kill "$recorder_pid" 2>/dev/null
  wait "$recorder_pid" 2>/dev/null
  recorder_pid=""
}

sox_raw() { sox -t raw -r 16000 -e signed -b 16 -c 1 "$@" 2>&1; }

# Seconds from the first to the last sound in a recording (0 for silence).
sound_seconds() {
  sox_raw "$1" -n silence 1 0.01 2% reverse silence 1 0.01 2% reverse stat |
    sed -n 's/^Length (seconds): *//p'
}

# Seconds of sound in a recording, every pause of 20 ms or more left out: a stream that the
# server starves for a moment stretches in time but not in sound.
sounding_seconds() {
  sox_raw "$1" -n silence 1 0.01 2% -1 0.02 2% stat | sed -n 's/^Length (seconds): *//p'
}

peak() { sox_raw "$1" -n stat | sed -n 's/^Maximum amplitude: *//p'; }

has_sound() { awk -v p="$(peak "$1")" 'BEGIN { exit !(p > 0.02) }'; }
is_silent() { ! has_sound "$1"; }

# Records what one click produces, until the sound has begun and then been silent for longer than
# the second between Read's two readings.
record_click() {  # record_click FILE WINDOW X Y
  local heard=""
  record "$1"
  click "$2" "$3" "$4"
  for _ in $(tries 150); do
    sleep 0.1
    if [ -z "$heard" ]; then
      has_sound "$1" && heard=1
    elif is_silent <(tail -c 51200 "$1"); then
      break
    fi
  done
  stop_recording
}

between() { awk -v v="$1" -v lo="$2" -v hi="$3" 'BEGIN { exit !(v >= lo && v <= hi) }'; }

# --- the program with its deck ---------------------------------------------------------------

# The client coordinates of the buttons' centres, from the window's layout.
prepare_button=(395 100)
read_button=(173 148)
once_more_button=(261 148)
stop_button=(85 148)

mkdir "$work/deck"
cp "$deck" "$work/deck/karuta.txt"
(cd "$work/deck" && exec "${wrapper[@]}" "$koefuda") >"$work/koefuda.log" 2>&1 &
app_pid=$!

window=$(wait_for_window "$app_pid" "こえふだ") || give_up "the window does not appear"
check "the window is titled こえふだ" test "$(xdotool getwindowname "$window")" = "こえふだ"
check "its client area is 533 × 562" test "$(client_size "$window")" = "533x562"
check "its outer corner is at (272, 224)" test "$(frame_position "$window")" = "272,224"
check "it carries the 32 × 32 icon" bash -c "xprop -id $window _NET_WM_ICON | grep -q 'Icon (32 x 32)'"

record_click "$work/prepare.raw" "$window" "${prepare_button[@]}"
check "札の準備 is heard at the sink" has_sound "$work/prepare.raw"

record_click "$work/read.raw" "$window" "${read_button[@]}"
record_click "$work/once-more.raw" "$window" "${once_more_button[@]}"
read_seconds=$(sounding_seconds "$work/read.raw")
once_more_seconds=$(sounding_seconds "$work/once-more.raw")
ratio=$(awk -v r="$read_seconds" -v o="$once_more_seconds" 'BEGIN { print (o > 0 ? r / o : 0) }')
echo "     読み上げ sounds for $read_seconds s, もう一回 for $once_more_seconds s: ratio $ratio"
check "読み上げ sounds about twice as long as もう一回" between "$ratio" 1.5 2.5

# Stop a third of a second into the next card (which lasts over a second twice read); after
# that the sink stays silent.
record "$work/stopped.raw"
click "$window" "${read_button[@]}"
for _ in $(tries 100); do
  has_sound "$work/stopped.raw" && break
  sleep 0.05
done
sleep 0.3
click "$window" "${stop_button[@]}"
stop_recording
sleep 0.2
record "$work/after-stop.raw"
sleep 1.5
stop_recording
stopped_seconds=$(sound_seconds "$work/stopped.raw")
echo "     読み上げ stopped after $stopped_seconds s of sound"
check "the card was heard before 停止" has_sound "$work/stopped.raw"
check "停止 silences it" is_silent "$work/after-stop.raw"

import -window "$window" "$output/koefuda-window.png"
check "a screenshot of the window is saved" test -s "$output/koefuda-window.png"

# Without a card file, 札の準備 ends in the error box; the window goes on.
rm "$work/deck/karuta.txt"
click "$window" "${prepare_button[@]}"
box=$(wait_for_window "$app_pid" "こえふだ" "$window")
check "札の準備 without karuta.txt shows an error box captioned こえふだ" test -n "$box"
if [ -n "$box" ]; then
  sleep 0.3
  import -window "$box" "$output/koefuda-error-box.png"
  wmctrl -i -c "$box"
  check "the error box closes" wait_for_window_gone "$box"
fi
check "the window stays open" bash -c "xwininfo -id $window | grep -q 'Map State: IsViewable'"

wmctrl -i -c "$window"
wait_for_exit
check "closing the window ends the program with exit code 0 (got $exit_code)" test "$exit_code" = 0

# --- the program without any synthesiser ------------------------------------------------------

# No open_jtalk on the search path and an empty eSpeak NG data folder: the speech control
# cannot be created.
mkdir -p "$work/no-speech/espeak-ng-data"
(cd "$work/deck" && exec env PATH=/nonexistent ESPEAK_DATA_PATH="$work/no-speech" "${wrapper[@]}" "$koefuda") \
  >"$work/no-speech.log" 2>&1 &
app_pid=$!
box=$(wait_for_window "$app_pid" "こえふだ")
check "without a synthesiser an error box captioned こえふだ appears" test -n "$box"
if [ -n "$box" ]; then
  check "it is a box, not the window" test "$(client_size "$box")" != "533x562"
  check "it is the program's only window" test "$(windows_of "$app_pid" | wc -l)" = 1
  import -window "$box" "$output/koefuda-no-speech-box.png"
  wmctrl -i -c "$box"
fi
wait_for_exit
check "then the program ends with exit code 0 (got $exit_code)" test "$exit_code" = 0

# --- the program on a screen of 120 dots per inch ---------------------------------------------

# Qt takes QT_FONT_DPI as the screen's logical resolution, as it takes a desktop's font setting.
# The window follows its own rule: the font of -12 pixels becomes -15, the layout follows the
# measured text height, and the position stays as laid out.
(cd "$work/deck" && exec env QT_FONT_DPI=120 "${wrapper[@]}" "$koefuda") >"$work/dpi-120.log" 2>&1 &
app_pid=$!
window=$(wait_for_window "$app_pid" "こえふだ") || give_up "the window does not appear at 120 dpi"
check "at 120 dpi its outer corner is still at (272, 224) (got $(frame_position "$window"))" \
  test "$(frame_position "$window")" = "272,224"
check "at 120 dpi its client area is 666 × 703, for a text height of 15 (got $(client_size "$window"))" \
  test "$(client_size "$window")" = "666x703"
import -window "$window" "$output/koefuda-window-120dpi.png"
wmctrl -i -c "$window"
wait_for_exit

# --- the program without a display -------------------------------------------------------------

(cd "$work/deck" && exec env -u DISPLAY -u WAYLAND_DISPLAY QT_QPA_PLATFORM=xcb "${wrapper[@]}" "$koefuda") \
  >"$work/no-display.log" 2>"$work/no-display.stderr" &
app_pid=$!
wait_for_exit
check "without a display the program ends with exit code 0 (got $exit_code)" test "$exit_code" = 0
check "and says why in one line on standard error (got $(wc -l <"$work/no-display.stderr"))" \
  test "$(wc -l <"$work/no-display.stderr")" = 1
cat "$work/no-display.stderr"

if [ "$failures" -gt 0 ]; then
  echo "--- koefuda's output:"
  cat "$work"/*.log
  exit 1
fi
