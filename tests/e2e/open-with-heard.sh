#!/usr/bin/env bash
# "Open with こえふだ" through a desktop entry, as a file manager does it, on a deck that is not
# called karuta.txt: 札の準備 loads it and 読み上げ reads one of its cards, heard at the sink.
# Run under scripts/with-sound-server.sh and scripts/with-xvfb.sh:
#
#   open-with-heard.sh DESKTOP_ENTRY
set -uo pipefail
entry=$1
work=$(mktemp -d "${TMPDIR:-/tmp}/koefuda-open-heard.XXXXXX")
recorder=""
trap '[ -n "$recorder" ] && kill "$recorder" 2>/dev/null; rm -rf "$work"' EXIT

fail() {
  echo "FAIL - $*"
  cat "$work/log" 2>/dev/null
  exit 1
}

# The ids of the visible windows named こえふだ.
windows() { xdotool search --onlyvisible --name '^こえふだ$' 2>/dev/null; }

# Records the sink while COMMAND runs and for two seconds after; true when it was heard.
heard_while() {
  parec -d test.monitor --latency-msec=10 --format=s16le --rate=16000 --channels=1 \
    >"$work/sink.raw" &
  recorder=$!
  "$@"
  sleep 2
  kill "$recorder"
  wait "$recorder" 2>/dev/null
  recorder=""
  sox -t raw -r 16000 -e signed -b 16 -c 1 "$work/sink.raw" -n stat 2>&1 |
    awk '/^Maximum amplitude/ { exit !($3 > 0.02) }'
}

click() { xdotool mousemove --window "$window" "$1" "$2" click 1; }

mkdir "$work/deck"
printf '%s\n' 'あきのたの かりおのいおの とまをあらみ' >"$work/deck/秋の田 の札.txt"
gio launch "$entry" "$work/deck/秋の田 の札.txt" >"$work/log" 2>&1
for _ in $(seq 150); do
  window=$(windows | head -n 1)
  [ -n "$window" ] && break
  sleep 0.1
done
[ -n "$window" ] || fail "the window does not appear"
heard_while click 395 100 || fail "札の準備 is not heard"
[ "$(windows | wc -l)" = 1 ] || fail "札の準備 shows an error box"
heard_while click 173 148 || fail "読み上げ is not heard"
echo "ok   - the deck opened with こえふだ is prepared and read aloud, heard at the sink"
wmctrl -i -c "$window"
for _ in $(seq 100); do
  [ -z "$(ls -A "${XDG_RUNTIME_DIR:?}" | grep '^koefuda-deck\.')" ] && exit 0
  sleep 0.1
done
fail "the private folder is left behind after the window closed"
