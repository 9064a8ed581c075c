#!/usr/bin/env bash
# Runs a test program under a private sound server of the kind KOEFUDA_TEST_SOUND_SERVER names
# (scripts/with-sound-server.sh), or as it is when that is unset, as when CTest lists its tests.
#
#   under-sound-server.sh PROGRAM [ARGUMENT...]
set -u
if [ -z "${KOEFUDA_TEST_SOUND_SERVER:-}" ]; then
  exec "$@"
fi
exec bash "$(dirname "$0")/../../../scripts/with-sound-server.sh" "$KOEFUDA_TEST_SOUND_SERVER" "$@"
