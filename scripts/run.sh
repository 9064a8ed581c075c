#!/usr/bin/env bash
# Builds Koefuda and starts it in the sample deck's folder, where "札の準備" finds karuta.txt.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${KOEFUDA_BUILD_DIR:-$root/build}

bash "$root/scripts/build.sh"
cd "$root/examples"
exec "$build/app/koefuda"
