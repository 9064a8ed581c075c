#!/usr/bin/env bash
# Builds Koefuda and runs every test. Tests that need a display or a sound server start
# their own (Xvfb, a private PulseAudio with a null sink).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${KOEFUDA_BUILD_DIR:-$root/build}

bash "$root/scripts/build.sh"
ctest --test-dir "$build" --output-on-failure --parallel 2 --timeout 600
