#!/usr/bin/env bash
# With the package installed, as a file manager sees files through GIO: a karuta.txt is a card
# file, which koefuda opens by default, and any other text file keeps the application it had.
#
#   desktop-types.sh
set -uo pipefail
work=$(mktemp -d "${TMPDIR:-/tmp}/koefuda-types.XXXXXX")
trap 'rm -rf "$work"' EXIT
failures=0
. "$(dirname "$0")/../support/shell/check.sh"

type_of() { gio info -a standard::content-type "$1" | sed -n 's/^ *standard::content-type: //p'; }
default_for() { gio mime "$1" | sed -n '1s/^Default application for .*: //p'; }

printf 'あきのたの かりおのいおの\n' >"$work/karuta.txt"
printf 'notes\n' >"$work/notes.txt"
for type in text/x-karuta text/plain; do
  echo "--- gio mime $type"
  LC_ALL=C.UTF-8 gio mime "$type"
done
export LC_ALL=C.UTF-8
check "a karuta.txt is a card file (text/x-karuta)" test "$(type_of "$work/karuta.txt")" = text/x-karuta
check "another .txt is plain text" test "$(type_of "$work/notes.txt")" = text/plain
check "koefuda opens card files by default" test "$(default_for text/x-karuta)" = koefuda.desktop
check "koefuda is no application for plain text" bash -c '! gio mime text/plain | grep -q koefuda'
[ "$failures" -eq 0 ]
