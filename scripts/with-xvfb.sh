#!/usr/bin/env bash
# Runs a command on a private X display: an Xvfb server with a window manager (openbox), so that
# windows get frames and close buttons as on a desktop. Both are started for the command and
# stopped after it; DISPLAY names the display. The command's exit status is passed through.
#
#   scripts/with-xvfb.sh COMMAND [ARGUMENT...]
set -uo pipefail

if [ $# -eq 0 ]; then
  echo "usage: $0 COMMAND [ARGUMENT...]" >&2
  exit 2
fi

runtime_dir=$(mktemp -d "${TMPDIR:-/tmp}/koefuda-x.XXXXXX") || exit 1
pids=()

stop_servers() {
  local pid
  # The window manager first, then the display it runs on.
  for ((i = ${#pids[@]} - 1; i >= 0; i--)); do
    pid=${pids[i]}
    kill "$pid" 2>/dev/null || continue
    for _ in $(seq 50); do
      kill -0 "$pid" 2>/dev/null || break
      sleep 0.1
    done
    kill -KILL "$pid" 2>/dev/null
    wait "$pid" 2>/dev/null
  done
  rm -rf "$runtime_dir"
}
trap stop_servers EXIT
trap 'exit 130' INT
trap 'exit 143' TERM

# Xvfb picks a free display number and writes it once it accepts connections. Without -noreset
# it resets whenever its last client leaves, and drops every connection still being set up: a
# window manager connecting just as a poll below disconnects would find no display.
Xvfb -displayfd 3 -noreset -screen 0 1280x1024x24 -nolisten tcp 3>"$runtime_dir/display" \
  >"$runtime_dir/xvfb.log" 2>&1 &
pids+=($!)
for _ in $(seq 100); do
  [ -s "$runtime_dir/display" ] && break
  kill -0 "${pids[0]}" 2>/dev/null || break
  sleep 0.1
done
if ! [ -s "$runtime_dir/display" ]; then
  echo "$0: Xvfb did not start" >&2
  cat "$runtime_dir/xvfb.log" >&2
  exit 1
fi
export DISPLAY=":$(tr -d '[:space:]' <"$runtime_dir/display")"
unset WAYLAND_DISPLAY
export XDG_SESSION_TYPE=x11

openbox --sm-disable >"$runtime_dir/openbox.log" 2>&1 &
pids+=($!)
managed=""
for _ in $(seq 100); do
  if wmctrl -m >/dev/null 2>&1; then
    managed=1
    break
  fi
  kill -0 "${pids[1]}" 2>/dev/null || break
  sleep 0.1
done
if [ -z "$managed" ]; then
  echo "$0: the window manager did not start on $DISPLAY" >&2
  cat "$runtime_dir/openbox.log" "$runtime_dir/xvfb.log" >&2
  exit 1
fi

"$@"
exit $?
