# shellcheck shell=bash
# Shared by the packaging tests: a failed check is reported and counted, the test goes on so
# that one run shows every problem, and finish() ends it with the verdict.
failures=0

fail() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
}

pass() {
  echo "ok: $*"
}

# expect <description> <command...>: the command must succeed.
expect() {
  local description=$1
  shift
  if "$@"; then pass "$description"; else fail "$description"; fi
}

# expect_output <description> <expected text> <actual text>: the actual text holds the expected.
expect_output() {
  if [[ "$3" == *"$2"* ]]; then
    pass "$1"
  else
    fail "$1: expected to find \"$2\" in:"
    printf '%s\n' "$3" | head -n 20 >&2
  fi
}

finish() {
  if [[ $failures -ne 0 ]]; then
    echo "$failures check(s) failed" >&2
    exit 1
  fi
  echo "all checks passed"
}
