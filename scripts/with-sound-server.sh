#!/usr/bin/env bash
# Runs a command against a private sound server, started for it and stopped after it: a
# PulseAudio server, or PipeWire with its PulseAudio service, as Debian 12 desktops run either.
# The server has one null sink, "test", which is the default sink; its monitor source
# "test.monitor" records whatever reaches it. The command's exit status is passed through.
# Inside, KOEFUDA_SOUND_SERVER names scripts/sound-server.sh, which stops and starts the server.
#
#   scripts/with-sound-server.sh pulseaudio|pipewire COMMAND [ARGUMENT...]
set -uo pipefail

if [ $# -lt 2 ]; then
  echo "usage: $0 pulseaudio|pipewire COMMAND [ARGUMENT...]" >&2
  exit 2
fi
here=$(cd "$(dirname "$0")" && pwd)

# WirePlumber needs a session bus; the server and the command share a private one.
if [ "$1" = pipewire ] && [ -z "${KOEFUDA_SESSION_BUS:-}" ]; then
  KOEFUDA_SESSION_BUS=1 exec dbus-run-session -- bash "$0" "$@" 2> >(grep -v 'Failed to set fd limit' >&2)
fi

export KOEFUDA_SOUND_SERVER_KIND=$1
shift
runtime_dir=$(mktemp -d "${TMPDIR:-/tmp}/koefuda-sound.XXXXXX") || exit 1
export KOEFUDA_SOUND_SERVER="$here/sound-server.sh"

cleanup() {
  bash "$KOEFUDA_SOUND_SERVER" stop
  rm -rf "$runtime_dir"
}
trap cleanup EXIT
trap 'exit 130' INT
trap 'exit 143' TERM

# Everything the server and its clients share lives in the private runtime directory, so that
# several wrapped commands can run side by side without meeting each other's server, and no
# choice of the server's outlives it.
export XDG_RUNTIME_DIR="$runtime_dir"
export XDG_STATE_HOME="$runtime_dir/state"
export XDG_CONFIG_HOME="$runtime_dir/config"
export PULSE_RUNTIME_PATH="$runtime_dir/pulse"
export PULSE_STATE_PATH="$runtime_dir/state"
export PULSE_SERVER="unix:$runtime_dir/pulse/native"
unset PULSE_SINK PULSE_SOURCE PIPEWIRE_REMOTE

bash "$KOEFUDA_SOUND_SERVER" start || exit 1
"$@"
exit $?
