#!/usr/bin/env bash
# "Open with こえふだ" on a card file: koefuda starts in the file's folder, where "札の準備" finds
# karuta.txt. A card file of another name is given to it as the karuta.txt of a private folder
# under $XDG_RUNTIME_DIR, which is removed when the program ends, whichever of the two is ended.
# Started without a file, it runs in the folder it is started from, as from the menu. The
# program is never given the file on its command line.
#
#   open-with.sh COMMAND...
#
# COMMAND starts koefuda, given a card file as its last argument or none: the installed
# launcher itself, or "gio launch .../koefuda.desktop" to go through the desktop entry as a file
# manager does. The program runs on Qt's offscreen platform without a sound server: only the
# folder it runs in is looked at.
set -uo pipefail

work=$(realpath "$(mktemp -d "${TMPDIR:-/tmp}/koefuda-open-with.XXXXXX")")
failures=0

# The koefuda processes running in FOLDER (or, with "below", in a folder below it), one pid a line.
koefuda_in() {  # koefuda_in FOLDER [below]
  local cwd folder pid exe
  for cwd in /proc/[0-9]*/cwd; do
    folder=$(readlink "$cwd") || continue
    if [ "${2:-}" = below ]; then
      [[ $folder == "$1"/* ]] || continue
    else
      [ "$folder" = "$1" ] || continue
    fi
    pid=${cwd#/proc/}
    pid=${pid%/cwd}
    exe=$(readlink "/proc/$pid/exe") && [ "${exe##*/}" = koefuda ] && echo "$pid"
  done
}

# Every program started here runs in a folder of this test's own.
clean_up() {
  local pids
  mapfile -t pids < <(koefuda_in "$work" below)
  [ ${#pids[@]} -gt 0 ] && kill "${pids[@]}"
  rm -rf "$work"
}
trap clean_up EXIT

# Waits for koefuda to run in FOLDER.
program_in() {
  for _ in $(seq 100); do
    [ -n "$(koefuda_in "$1")" ] && return 0
    sleep 0.1
  done
  return 1
}

# Starts COMMAND from the folder FROM with ARGUMENT (none when empty) and checks that koefuda
# comes to run in EXPECTED.
case_of() {  # case_of DESCRIPTION FROM ARGUMENT EXPECTED
  local what=$1 from=$2 argument=$3 expected=$4
  mkdir -p "$from" "$expected"
  local arguments=()
  [ -n "$argument" ] && arguments=("$argument")
  (cd "$from" && QT_QPA_PLATFORM=offscreen PULSE_SERVER="unix:$work/no-server" \
    XDG_RUNTIME_DIR="$runtime" exec "${command[@]}" "${arguments[@]}") >>"$work/log" 2>&1 &
  if program_in "$expected"; then
    echo "ok   - $what"
  else
    echo "FAIL - $what"
    failures=$((failures + 1))
  fi
}

. "$(dirname "$0")/../support/shell/check.sh"

# The private folder the program runs in, once it runs in one.
private_folder() {
  local pid
  for _ in $(seq 100); do
    pid=$(koefuda_in "$runtime" below | head -n 1)
    [ -n "$pid" ] && readlink "/proc/$pid/cwd" && return 0
    sleep 0.1
  done
  return 1
}

gone() {  # gone PATH: waits up to 10 s for it to go
  for _ in $(seq 100); do
    [ -e "$1" ] || return 0
    sleep 0.1
  done
  return 1
}

# Opens the card file FILE, which is not called karuta.txt, and ends the program by ENDING it
# ("program") or the command that started it ("launcher").
other_name_case() {  # other_name_case FILE ENDING
  local file=$1 ending=$2 folder pid
  mkdir -p "$work/elsewhere"
  (cd "$work/elsewhere" && QT_QPA_PLATFORM=offscreen PULSE_SERVER="unix:$work/no-server" \
    XDG_RUNTIME_DIR="$runtime" exec "${command[@]}" "$file") >>"$work/log" 2>&1 &
  if ! folder=$(private_folder); then
    check "a card file named ${file##*/} starts koefuda in a private folder" false
    return
  fi
  pid=$(koefuda_in "$folder")
  check "a card file named ${file##*/} starts koefuda in a private folder under \$XDG_RUNTIME_DIR" \
    test "${folder%/*}" = "$runtime"
  check "  where karuta.txt is that file" test "$(readlink -f "$folder/karuta.txt")" = "$file"
  check "  and its own folder holds nothing else" test "$(ls -A "$folder")" = karuta.txt
  check "  and the program is given no argument" \
    test "$(tr '\0' '\n' <"/proc/$pid/cmdline" | wc -l)" = 1
  check "  and it sees an edit of the file" \
    bash -c "echo 'これもふだ' >>'$file' && grep -q 'これもふだ' '$folder/karuta.txt'"
  if [ "$ending" = program ]; then
    kill "$pid"
  else
    kill "$(ps -o ppid= -p "$pid")"
  fi
  check "  ending the $ending removes the private folder" gone "$folder"
  check "  and ends the program" bash -c "! kill -0 $pid 2>/dev/null"
}

command=("$@")
runtime="$work/runtime"
mkdir -m 700 "$runtime"
deck="$work/-札 の 箱"
mkdir -p "$deck" "$work/start/relative"
touch "$deck/karuta.txt" "$work/start/relative/karuta.txt"

case_of "a card file opened from elsewhere starts koefuda in its folder" \
  "$work/start" "$deck/karuta.txt" "$deck"
case_of "so does a card file named relative to the folder it is opened from" \
  "$work/start" "relative/karuta.txt" "$work/start/relative"
case_of "without a file koefuda starts in the folder it is started from" \
  "$work/menu" "" "$work/menu"
printf '%s\n' 'あきのたの かりおのいおの' >"$deck/百人一首 -1.txt"
other_name_case "$deck/百人一首 -1.txt" program
printf '%s\n' 'はるすぎて なつきにけらし' >"$deck/cards"
other_name_case "$deck/cards" launcher

if [ "$failures" -gt 0 ]; then
  echo "--- output:"
  cat "$work/log"
  exit 1
fi
