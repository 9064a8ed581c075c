#!/usr/bin/env bash
# Runs a command against a private PulseAudio server: scripts/with-sound-server.sh pulseaudio.
exec bash "$(dirname "$0")/with-sound-server.sh" pulseaudio "$@"
