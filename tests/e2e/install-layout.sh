#!/usr/bin/env bash
# `cmake --install` puts the program, its deck checker, its desktop entry and its icons where a
# desktop finds them.
#
#   install-layout.sh BUILD_FOLDER
set -uo pipefail

prefix=$(mktemp -d "${TMPDIR:-/tmp}/koefuda-install.XXXXXX")
trap 'rm -rf "$prefix"' EXIT

cmake --install "$1" --prefix "$prefix" >/dev/null || exit 1
failures=0
for file in bin/koefuda bin/koefuda-reading share/applications/koefuda.desktop \
  share/icons/hicolor/32x32/apps/koefuda.png share/icons/hicolor/scalable/apps/koefuda.svg; do
  if [ -e "$prefix/$file" ]; then
    echo "ok   - $file"
  else
    echo "FAIL - $file is not installed"
    failures=$((failures + 1))
  fi
done
for program in koefuda koefuda-reading; do
  [ -x "$prefix/bin/$program" ] || { echo "FAIL - bin/$program is not executable"; failures=$((failures + 1)); }
done
# The entry starts the installed program by name and shows the installed icon.
desktop=$prefix/share/applications/koefuda.desktop
for line in Exec=koefuda Icon=koefuda Type=Application; do
  grep -qx "$line" "$desktop" 2>/dev/null || { echo "FAIL - the desktop entry lacks $line"; failures=$((failures + 1)); }
done
[ "$failures" -eq 0 ]
