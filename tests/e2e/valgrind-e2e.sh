#!/usr/bin/env bash
# Runs the end-to-end test once with the koefuda program under Valgrind's memcheck. Slow, and by
# hand only: the test suite does not run it. Memcheck's reports go to LOG_FOLDER, one file per
# run of the program; an error that memcheck finds makes the program exit with code 97, which
# fails the end-to-end test's exit code checks.
#
#   valgrind-e2e.sh BUILD_FOLDER [LOG_FOLDER]
#
# The children that libraries fork and that fail to start (libdbus's dbus-launch) are not
# reported: they are copies of the program that never run any of its code.
set -uo pipefail
if [ $# -lt 1 ]; then
  echo "usage: $0 BUILD_FOLDER [LOG_FOLDER]" >&2
  exit 2
fi
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
build=$(realpath "$1")
logs=$(realpath -m "${2:-$build/valgrind}")
mkdir -p "$logs"
rm -f "$logs"/memcheck.*.log

# shellcheck disable=SC2054 # the commas are inside option values
memcheck=(valgrind --tool=memcheck --error-exitcode=97 --leak-check=full
  --show-leak-kinds=definite,possible --errors-for-leak-kinds=definite
  --child-silent-after-fork=yes --num-callers=40 --suppressions="$here/valgrind.supp"
  --log-file="$logs/memcheck.%p.log")
# One line, split at blanks by the end-to-end test.
export KOEFUDA_WRAPPER="${memcheck[*]}"
export KOEFUDA_PATIENCE=${KOEFUDA_PATIENCE:-10}
export QT_QPA_PLATFORM=xcb

start=$SECONDS
bash "$root/scripts/with-xvfb.sh" bash "$root/scripts/with-pulseaudio.sh" \
  bash "$here/koefuda-e2e.sh" "$build/app/koefuda" "$here/fixtures/karuta.txt" "$logs"
status=$?
echo "--- end-to-end test under memcheck: exit status $status, $((SECONDS - start)) s"
for log in "$logs"/memcheck.*.log; do
  echo "$(basename "$log"):"
  grep -E "ERROR SUMMARY|definitely lost:|indirectly lost:|possibly lost:" "$log" | sed 's/^==[0-9]*==/ /'
done
exit $status
