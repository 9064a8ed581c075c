#!/usr/bin/env bash
# The wrapper gives the command a server of its own, passes its exit status through and stops
# the server afterwards, whether the command succeeds or fails; the server can be stopped and
# started again from inside.
#
#   with-sound-server-test.sh WRAPPER KIND
set -u
. "$(dirname "$0")/../support/shell/processes.sh"
wrapper=$1
kind=$2
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT

for expected in 0 7; do
  bash "$wrapper" "$kind" bash -c '
    pactl info | grep -q "^Default Sink: test$" || exit 90
    cp "$XDG_RUNTIME_DIR/server.pids" "$1/pids"
    bash "$KOEFUDA_SOUND_SERVER" stop && ! pactl info >/dev/null 2>&1 || exit 91
    bash "$KOEFUDA_SOUND_SERVER" start && pactl info | grep -q "^Default Sink: test$" || exit 92
    cat "$XDG_RUNTIME_DIR/server.pids" >> "$1/pids"
    exit "$2"' wrapped "$dir" "$expected"
  status=$?
  if [ "$status" -ne "$expected" ]; then
    echo "exit status $status, expected $expected" >&2
    exit 1
  fi
  expect_gone "$dir/pids" server || exit 1
done
echo "ok"
