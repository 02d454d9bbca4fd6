#!/usr/bin/env bash
# Compiles every fenced code block of the given Markdown files, so that no
# example in the docs drifts from the headers, and runs each whole program.
# A block's info string says what it is:
#   cpp, c                 a whole translation unit: compiled (C++17, C99) and,
#                          when it has a main, linked with the library and run,
#                          which must exit with status 0
#   cpp fragment           statements, compiled inside a function after
#                          host_prelude.h, which declares what a host has about
#                          (queue, waiting, jobs, process(), ...)
#   cpp declarations       namespace-scope code, compiled after host_prelude.h
#   sh, console, text, cmake
#                          not compiled
# Any other info string, or none, fails the check: a new block must say what
# it is. Compiler errors name the Markdown file and line.
#
#   CXX=... CC=... FLAGS="<the build's C++ flags>" INCLUDE_DIR=... \
#     LIBRARY=<libprioq.so> check_snippets.sh WORK_DIR FILE.md...
set -euo pipefail

work=$1
shift
here=$(cd "$(dirname "$0")" && pwd)
library_dir=$(dirname "$LIBRARY")
read -r -a flags <<<"${FLAGS:-}"
rm -rf "$work"
mkdir -p "$work"

# extract FILE NAME: writes each block of FILE as NAME_<n>.code, with its
# info string and first line in NAME_<n>.info.
extract() {
  awk -v out="$work/$2" '
    /^```/ && !inside {
      inside = 1; n++; base = sprintf("%s_%02d", out, n)
      info = substr($0, 4); sub(/^[ \t]+/, "", info); sub(/[ \t]+$/, "", info)
      print (NR + 1) "\t" info > (base ".info"); close(base ".info")
      printf "" > (base ".code")
      next
    }
    /^```[ \t]*$/ && inside { inside = 0; close(base ".code"); next }
    inside { print > (base ".code") }
    END { if (inside) { print FILENAME ": a block never closed" > "/dev/stderr"; exit 1 } }
  ' "$1"
}

failures=0
blocks=0
fail() {
  echo "FAILED: $*" >&2
  failures=$((failures + 1))
}

# compile_and_maybe_run SOURCE WHAT COMPILER FLAG...: compiles SOURCE and,
# when it defines main, links it with the library (by the C++ compiler, with
# the build's flags, so that a sanitized library finds its runtime) and runs
# it.
compile_and_maybe_run() {
  local source=$1 what=$2
  shift 2
  local program=${source%.*}
  if ! "$@" -c "$source" -o "$program.o"; then
    fail "$what does not compile"
    return
  fi
  if ! grep -Eq '^int main\(' "$source"; then
    echo "ok: $what (compiled)"
    return
  fi
  if ! "$CXX" "${flags[@]}" "$program.o" -o "$program" "$LIBRARY" -ldl \
       -Wl,-rpath,"$library_dir"; then
    fail "$what does not link"
    return
  fi
  if ! "$program" >"$program.out" 2>&1; then
    cat "$program.out" >&2
    fail "$what exits with a failure"
    return
  fi
  echo "ok: $what (built and run)"
}

cxx=("$CXX" -std=c++17 -Wall -Wextra -Werror -I"$INCLUDE_DIR" -I"$here" "${flags[@]}")
cc=("$CC" -std=c99 -Wall -Wextra -pedantic -Werror -I"$INCLUDE_DIR")
# Fragments show calls whose results they leave unused.
fragment_cxx=("${cxx[@]}" -Wno-unused-variable -Wno-unused-but-set-variable -Wno-unused-result
  -Wno-unused-value)

for document in "$@"; do
  name=$(echo "$document" | tr -c "A-Za-z0-9\n" _)
  extract "$document" "$name"
  for info_file in "$work/$name"_*.info; do
    [ -e "$info_file" ] || continue
    base=${info_file%.info}
    IFS=$'\t' read -r line info <"$info_file"
    what="$document:$line ($info)"
    blocks=$((blocks + 1))
    # Errors point at the Markdown file's own lines.
    directive="#line $line \"$document\""
    case $info in
      cpp)
        { echo "$directive"; cat "$base.code"; } >"$base.cc"
        compile_and_maybe_run "$base.cc" "$what" "${cxx[@]}"
        ;;
      c)
        { echo "$directive"; cat "$base.code"; } >"$base.c"
        compile_and_maybe_run "$base.c" "$what" "${cc[@]}"
        ;;
      "cpp fragment")
        {
          grep -E '^#include' "$base.code" || true
          echo '#include "host_prelude.h"'
          echo 'int Fragment() {'
          echo "$directive"
          grep -Ev '^#include' "$base.code" || true
          echo '  return 0;'
          echo '}'
        } >"$base.cc"
        if "${fragment_cxx[@]}" -c "$base.cc" -o "$base.o"; then
          echo "ok: $what (compiled)"
        else
          fail "$what does not compile"
        fi
        ;;
      "cpp declarations")
        {
          grep -E '^#include' "$base.code" || true
          echo '#include "host_prelude.h"'
          echo "$directive"
          grep -Ev '^#include' "$base.code" || true
        } >"$base.cc"
        if "${fragment_cxx[@]}" -c "$base.cc" -o "$base.o"; then
          echo "ok: $what (compiled)"
        else
          fail "$what does not compile"
        fi
        ;;
      sh | console | text | cmake) ;;
      *)
        fail "$what: say what the block is (cpp, c, cpp fragment, cpp declarations, sh," \
          "console, text or cmake)"
        ;;
    esac
  done
done

echo "$blocks blocks, $failures failed"
[ "$failures" -eq 0 ]
