# Shell helpers for the tests of the wrapper scripts; source it.

# expect_gone PIDS_FILE WHAT: fails, naming WHAT, if a process listed in PIDS_FILE still runs.
expect_gone() {
  local pid
  for pid in $(cat "$1"); do
    if kill -0 "$pid" 2>/dev/null; then
      echo "a $2 process ($pid) outlived its command" >&2
      return 1
    fi
  done
}
