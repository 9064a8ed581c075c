# The checks of the end-to-end scripts; source it. Each check prints "ok" or "FAIL" with its
# description, and adds the failed ones to the script's failures.

check() {  # check DESCRIPTION COMMAND...
  local what=$1
  shift
  if "$@"; then
    echo "ok   - $what"
  else
    echo "FAIL - $what"
    failures=$((failures + 1))
  fi
}
