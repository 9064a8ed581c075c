#!/usr/bin/env bash
# The wrapper gives the command a display of its own with a window manager, passes its exit
# status through and stops both afterwards. Clients that come and go while others connect all
# reach the display, even with no window manager holding it open, as at start when the window
# manager connects while the wrapper polls for it.
#
#   with-xvfb-test.sh WRAPPER
set -u
. "$(dirname "$0")/../support/shell/processes.sh"
wrapper=$1
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT

for expected in 0 7; do
  bash "$wrapper" bash -c '
    wmctrl -m | grep -q "^Name: Openbox$" || exit 90
    pgrep -P "$PPID" -x "Xvfb|openbox" >"$1/pids"
    pkill -P "$PPID" -x openbox
    # Each by its own pid: wait -n finds no child left to wait for (127) when two of them end
    # together, which happened on a loaded machine.
    clients=()
    for _ in 1 2 3; do
      for _ in $(seq 150); do xprop -root -len 0 >/dev/null || exit 91; done &
      clients+=($!)
    done
    for client in "${clients[@]}"; do wait "$client" || exit 91; done
    exit "$2"' wrapped "$dir" "$expected"
  status=$?
  if [ "$status" -ne "$expected" ]; then
    echo "exit status $status, expected $expected" >&2
    exit 1
  fi
  if [ "$(wc -l <"$dir/pids")" -ne 2 ]; then
    echo "expected the display and its window manager, found: $(cat "$dir/pids")" >&2
    exit 1
  fi
  expect_gone "$dir/pids" display || exit 1
done
echo "ok"
