#!/usr/bin/env bash
# Runs a command against a private PulseAudio server, started for it and stopped after it.
# The server has one null sink, "test", which is the default sink; its monitor source
# "test.monitor" records whatever reaches it. The command's exit status is passed through.
#
#   scripts/with-pulseaudio.sh COMMAND [ARGUMENT...]
set -uo pipefail

if [ $# -eq 0 ]; then
  echo "usage: $0 COMMAND [ARGUMENT...]" >&2
  exit 2
fi

runtime_dir=$(mktemp -d "${TMPDIR:-/tmp}/koefuda-pulse.XXXXXX") || exit 1
server_pid=""

stop_server() {
  if [ -n "$server_pid" ] && kill -0 "$server_pid" 2>/dev/null; then
    kill "$server_pid" 2>/dev/null
    # Give it a moment to leave, then make sure it is gone.
    for _ in $(seq 50); do
      kill -0 "$server_pid" 2>/dev/null || break
      sleep 0.1
    done
    kill -KILL "$server_pid" 2>/dev/null
    wait "$server_pid" 2>/dev/null
  fi
  rm -rf "$runtime_dir"
}
trap stop_server EXIT
trap 'exit 130' INT
trap 'exit 143' TERM

# Everything the server and its clients share lives in the private runtime directory, so that
# several wrapped commands can run side by side without meeting each other's server.
export XDG_RUNTIME_DIR="$runtime_dir"
export PULSE_RUNTIME_PATH="$runtime_dir/pulse"
export PULSE_STATE_PATH="$runtime_dir/state"
export PULSE_SERVER="unix:$runtime_dir/pulse/native"
unset PULSE_SINK PULSE_SOURCE

pulseaudio --daemonize=no --exit-idle-time=-1 -n \
  --load="module-null-sink sink_name=test" \
  --load="module-native-protocol-unix auth-anonymous=1" \
  --log-target="file:$runtime_dir/server.log" &
server_pid=$!

ready=""
for _ in $(seq 100); do
  if pactl info >/dev/null 2>&1; then
    ready=1
    break
  fi
  kill -0 "$server_pid" 2>/dev/null || break
  sleep 0.1
done
if [ -z "$ready" ]; then
  echo "$0: the PulseAudio server did not start" >&2
  cat "$runtime_dir/server.log" >&2 2>/dev/null
  exit 1
fi
pactl set-default-sink test || exit 1

"$@"
exit $?
