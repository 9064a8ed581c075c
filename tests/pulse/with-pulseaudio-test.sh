#!/usr/bin/env bash
# The wrapper gives the command a server of its own, passes its exit status through and stops
# the server afterwards, whether the command succeeds or fails.
set -u
wrapper=$1
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT

for expected in 0 7; do
  bash "$wrapper" bash -c '
    pactl info | grep -q "^Default Sink: test$" || exit 90
    cat "$XDG_RUNTIME_DIR/pulse/pid" > "$1/pid"
    exit "$2"' wrapped "$dir" "$expected"
  status=$?
  if [ "$status" -ne "$expected" ]; then
    echo "exit status $status, expected $expected" >&2
    exit 1
  fi
  pid=$(cat "$dir/pid")
  if kill -0 "$pid" 2>/dev/null; then
    echo "the server ($pid) outlived its command" >&2
    exit 1
  fi
done
echo "ok"
