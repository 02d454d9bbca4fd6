#!/usr/bin/env bash
# Checks the README's table of suites, whose rows name each suite and point
# to the files that say what it proves, instead of saying it a second time:
#  * every row links at least one file or folder, each of which exists;
#  * a file linked opens with a comment (after its #! line, if any), and a
#    folder's CMakeLists.txt does;
#  * every test source of the sources (a *_test.c or *_test.cc file) is
#    linked by a row, so that a new suite cannot be left out.
# The table is the one after the line "What the suites prove".
#
#   check_suite_table.sh README.md    (run from the repository root)
set -euo pipefail

readme=$1

# rows: "LINE<tab>ROW" for each row of the table, header and rule left out.
rows() {
  awk '
    /^What the suites prove/ { found = 1; next }
    found && /^\|/ { table = 1; if (++n > 2) print NR "\t" $0; next }
    table { exit }
    END { if (!found) { print "no line \"What the suites prove\"" > "/dev/stderr"; exit 1 } }
  ' "$readme"
}

# opening_comment_lines FILE: how many lines the comment that opens FILE
# runs over (// or # lines, or a /* block), after a #! line; 0 for none.
opening_comment_lines() {
  awk '
    NR == 1 && /^#!/ { next }
    block { n++; if (/\*\//) exit; next }
    /^\/\*/ { block = 1; n++; if (/\*\//) exit; next }
    /^\/\/( |$)/ || (/^#( |$)/ && !/^#(include|if|define|pragma)/) { n++; next }
    { exit }
    END { print n + 0 }
  ' "$1"
}

failures=0
fail() {
  echo "$readme:$*" >&2
  failures=$((failures + 1))
}

linked=()
count=0
while IFS=$'\t' read -r line row; do
  count=$((count + 1))
  targets=$(grep -oE '\]\([^) ]+\)' <<<"$row" | sed -E 's/^\]\(//; s/\)$//' || true)
  if [ -z "$targets" ]; then
    fail "$line: the row links no file that says what its suite proves"
    continue
  fi
  while IFS= read -r target; do
    path=${target%/}
    if [ -d "$path" ]; then
      file=$path/CMakeLists.txt
    else
      file=$path
    fi
    if [ ! -f "$file" ]; then
      fail "$line: $target: no such file ($file)"
      continue
    fi
    linked+=("$path")
    if [ "$(opening_comment_lines "$file")" -eq 0 ]; then
      fail "$line: $file does not open with a comment that says what it tests"
    fi
  done <<<"$targets"
done < <(rows)
if [ "$count" -eq 0 ]; then
  fail " the table of suites has no rows"
fi

while IFS= read -r source; do
  source=${source#./}
  covered=0
  for path in "${linked[@]}"; do
    if [ "$source" = "$path" ]; then
      covered=1
      break
    fi
  done
  [ "$covered" -eq 1 ] || fail " the table of suites links no row to $source"
done < <(find . \( -path ./build -o -path ./.git \) -prune -o -type f \( -name '*_test.c' -o -name '*_test.cc' \) -print |
  sort)

echo "$count suites' rows, $failures faults"
[ "$failures" -eq 0 ]
