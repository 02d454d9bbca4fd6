#!/usr/bin/env bash
# Runs a Windows program under Wine: the emulator of the Windows toolchains
# (so a hand-run ctest gets the same set-up as scripts/test.sh) and the one
# place where this project sets Wine up.
#
#   wine-run.sh PROGRAM [ARGUMENT...]   runs a 32-bit or 64-bit PROGRAM
#   wine-run.sh --prepare win32|win64   makes that prefix ready, runs nothing
#   wine-run.sh --stop                  ends the Wine servers of both prefixes
#
# 32-bit programs run in the prefix build/wine; 64-bit ones need Wine's
# 64-bit loader and a 64-bit prefix, build/wine64 (a prefix's architecture
# is fixed when it is created). A prefix is created on first use. Each has
# one Wine server, started here with Wine's own system processes, holding no
# pipe of the caller's: started by a program, they would inherit its output
# and keep whoever reads it (ctest) waiting. The server ends a while after
# its last program; the next run starts it again.
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
# Long enough that a server started when scripts/test.sh begins outlives
# the presets before its own, even on two cores (scripts/test.sh ends both
# servers when it is done): a server started afresh in the middle of a
# preset's tests has, rarely, failed a program's start without a word.
linger_seconds=1800

export WINEDEBUG=${WINEDEBUG:--all}
# No Mono or Gecko installer prompts.
export WINEDLLOVERRIDES=${WINEDLLOVERRIDES:-mscoree,mshtml=}

prefix_of() {
  case $1 in
    win64) echo "$root/build/wine64" ;;
    *) echo "$root/build/wine" ;;
  esac
}

# Debian keeps the 64-bit loader out of PATH.
loader_of() {
  case $1 in
    win64) echo /usr/lib/wine/wine64 ;;
    *) echo wine ;;
  esac
}

# The architecture a program is built for: the machine field of its PE
# header, whose offset the DOS header holds at 0x3c.
arch_of() {
  local offset machine
  offset=$(od -An -tu4 -j60 -N4 "$1" | tr -d ' ')
  machine=$(od -An -tx2 -j$((offset + 4)) -N2 "$1" | tr -d ' ')
  case $machine in
    8664) echo win64 ;;
    *) echo win32 ;;
  esac
}

# prepare ARCH: the prefix exists and its server is up. One caller at a time
# (ctest runs programs in parallel); the lock is not handed to Wine.
prepare() {
  local arch=$1
  local prefix loader
  prefix=$(prefix_of "$arch")
  loader=$(loader_of "$arch")
  mkdir -p "$(dirname "$prefix")"
  exec 9>"$prefix.lock"
  flock 9
  if [ ! -f "$prefix/system.reg" ]; then
    echo "prioq: creating the $arch Wine prefix $prefix" >&2
    WINEPREFIX=$prefix WINEARCH=$arch "$loader" wineboot --init </dev/null >/dev/null 2>&1 9>&-
    # wineboot returns before the prefix has settled; wait for every Wine
    # process of it to finish.
    WINEPREFIX=$prefix wineserver -w 9>&-
  fi
  # wineserver answers 0 when it started, 2 when one already runs.
  if WINEPREFIX=$prefix wineserver -p"$linger_seconds" </dev/null >/dev/null 2>&1 9>&-; then
    WINEPREFIX=$prefix "$loader" wineboot </dev/null >/dev/null 2>&1 9>&-
  fi
  exec 9>&-
}

stop() {
  local arch prefix
  for arch in win32 win64; do
    prefix=$(prefix_of "$arch")
    if [ -d "$prefix" ]; then
      WINEPREFIX=$prefix wineserver -k >/dev/null 2>&1 || true
    fi
  done
}

case ${1:-} in
  --prepare)
    prepare "${2:?win32 or win64}"
    ;;
  --stop)
    stop
    ;;
  "" | -*)
    echo "usage: $0 PROGRAM [ARGUMENT...] | --prepare win32|win64 | --stop" >&2
    exit 2
    ;;
  *)
    arch=$(arch_of "$1")
    prepare "$arch"
    WINEPREFIX=$(prefix_of "$arch") exec "$(loader_of "$arch")" "$@"
    ;;
esac
