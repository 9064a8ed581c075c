#!/usr/bin/env bash
# Builds Koefuda's Debian package into build/ (or $KOEFUDA_BUILD_DIR) as koefuda_VERSION_ARCH.deb,
# from the install rules, with CPack. The build folder is configured for the prefix /usr, where
# the package installs. Install the package with
#
#   apt-get install ./build/koefuda_*.deb
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${KOEFUDA_BUILD_DIR:-$root/build}

bash "$root/scripts/build.sh" -DCMAKE_INSTALL_PREFIX=/usr
# One package in the folder: the one just made.
rm -f "$build"/koefuda_*.deb
(cd "$build" && cpack -G DEB)
