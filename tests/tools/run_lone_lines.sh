#!/bin/sh
# Runs each line of a table of bad lines as a session of its own, and checks
# that the session prints nothing on standard output, the table's message on
# standard error, and ends with exit status 1.
#   run_lone_lines.sh PROGRAM TABLE [EMULATOR...]
set -u
program=$1
table=$2
shift 2
work=$(mktemp -d "${TMPDIR:-/tmp}/prioq-lone.XXXXXX")
trap 'rm -rf "$work"' EXIT

failures=0
sessions=0
session=
while IFS= read -r row; do
  case $row in
    'in:  '*) session=${row#in:  } ;;
    'err: '*)
      expected=${row#err: }
      printf '%s\n' "$session" >"$work/session.in"
      "$@" "$program" shell "$work/session.in" >"$work/out" 2>"$work/err"
      status=$?
      # Windows programs write CRLF line ends; Wine's own diagnostics are not
      # the program's.
      out=$(tr -d '\r' <"$work/out")
      err=$(tr -d '\r' <"$work/err" | grep -v ':fixme:')
      sessions=$((sessions + 1))
      if [ "$status" -ne 1 ] || [ -n "$out" ] || [ "$err" != "$expected" ]; then
        failures=$((failures + 1))
        printf 'FAIL: %s\n  exit status %s, standard output:\n%s\n  standard error:\n%s\n' \
          "$session" "$status" "$out" "$err"
        printf '  expected exit status 1, nothing on standard output, and:\n%s\n' "$expected"
      fi
      ;;
  esac
done <"$table"

echo "$sessions sessions, $failures failed"
[ "$sessions" -gt 0 ] && [ "$failures" -eq 0 ]
