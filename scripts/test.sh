#!/usr/bin/env bash
# Builds and runs every test suite on this machine, one preset after another:
# each test preset of CMakePresets.json (what each runs: README.md,
# "Building and testing"), in the file's order, or those named. Installs
# what the presets asked for need with apt-get when run as root; on a fresh
# Debian 12 it needs no more than bash, coreutils, sed, grep and dpkg to
# start, cmake being the first thing it installs.
#
#   scripts/test.sh [PRESET...]     default: every test preset
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/lib/packages.sh

require_packages cmake
presets=("$@")
if [ ${#presets[@]} -eq 0 ]; then
  while IFS= read -r preset; do presets+=("$preset"); done < <(test_presets)
fi
known=" $(test_presets | tr '\n' ' ') "
for preset in "${presets[@]}"; do
  if [[ $known != *" $preset "* ]]; then
    echo "prioq: no test preset $preset in CMakePresets.json; there are:$known" >&2
    exit 1
  fi
done

# What each preset needs beyond a C++ build (cmake, make, g++, binutils):
# GoogleTest for the suites, Relacy for the model checks, clang and its
# runtimes, valgrind, the benchmarks' libraries, the Windows toolchains and
# Wine.
suites="libgtest-dev googletest"
windows_toolchains="g++-mingw-w64-i686-posix binutils-mingw-w64-i686 \
  g++-mingw-w64-x86-64-posix binutils-mingw-w64-x86-64 clang lld llvm"
needed="make g++ binutils"
needs_win32=
needs_win64=
for preset in "${presets[@]}"; do
  case $preset in
    default) needed+=" $suites relacy-dev" ;;
    clang) needed+=" $suites relacy-dev clang" ;;
    asan | tsan) needed+=" $suites" ;;
    valgrind) needed+=" $suites valgrind" ;;
    fuzz) needed+=" $suites clang libclang-rt-dev" ;;
    bench) needed+=" libbenchmark-dev libtbb-dev libboost-dev" ;;
    windows-*-x64) needed+=" $suites $windows_toolchains wine wine64" needs_win64=1 ;;
    windows-*) needed+=" $suites $windows_toolchains wine wine32:i386" needs_win32=1 ;;
    # The packages' tests build hosts of every flavour, run the Windows ones
    # under Wine and check the Debian packages (scripts/package.sh installs
    # what making them needs).
    packages)
      needed+=" $windows_toolchains pkgconf dpkg-dev lintian wine wine32:i386 wine64"
      needs_win32=1 needs_win64=1
      ;;
  esac
done
if [ -n "$needs_win32" ]; then
  require_i386_architecture
fi
# shellcheck disable=SC2086 # one package a word
require_packages $(printf '%s\n' $needed | sort -u)

if [ -n "$needs_win32$needs_win64" ]; then
  # The Windows programs run through the toolchains' emulator, which creates
  # each prefix on first use; making them ready here keeps that out of the
  # first test's time.
  wine_run=cmake/toolchains/wine-run.sh
  trap '"$wine_run" --stop' EXIT
  if [ -n "$needs_win32" ]; then "$wine_run" --prepare win32; fi
  if [ -n "$needs_win64" ]; then "$wine_run" --prepare win64; fi
fi

jobs=$(build_jobs)
started=$SECONDS
for preset in "${presets[@]}"; do
  echo "=== preset $preset"
  preset_started=$SECONDS
  cmake --preset "$preset"
  cmake --build --preset "$preset" --parallel "$jobs"
  ctest --preset "$preset" --parallel "$jobs"
  echo "=== preset $preset passed in $((SECONDS - preset_started)) s"
done
echo "=== all presets passed (${presets[*]}) in $((SECONDS - started)) s"
