#!/usr/bin/env bash
# Builds and runs every test suite on this machine, one preset after another:
#   default   optimised build
#   clang     optimised clang build, its thread-safety analysis of the lock
#             annotations as errors
#   bench     the benchmark, each benchmark run once, briefly
#   asan      address and undefined-behaviour sanitizers
#   tsan      thread sanitizer
#   valgrind  every test program under memcheck
#   fuzz      the libFuzzer target for a bounded time
#   windows-gnu   the MinGW-built DLL and the suites, cross-built, under Wine
#   windows-msvc  the MSVC-ABI DLL and a host program of the same ABI, under Wine
#   windows-gnu-x64, windows-msvc-x64   the same for 64-bit Windows, under
#                 Wine's 64-bit loader
#   packages  makes every package (scripts/package.sh), then unpacks, checks
#             and builds hosts against each, the Windows ones run under Wine
# Installs what it needs with apt-get when run as root.
#
#   scripts/test.sh [PRESET...]     default: every preset
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/lib/packages.sh

all_presets=(default clang bench asan tsan valgrind fuzz windows-gnu windows-msvc windows-gnu-x64
  windows-msvc-x64 packages)
presets=("$@")
[ ${#presets[@]} -eq 0 ] && presets=("${all_presets[@]}")

needs_benchmarks=
needs_windows=
needs_win32=
needs_win64=
for preset in "${presets[@]}"; do
  case $preset in
    bench) needs_benchmarks=1 ;;
    windows-*-x64) needs_windows=1 needs_win64=1 ;;
    windows-*) needs_windows=1 needs_win32=1 ;;
    packages) needs_windows=1 needs_win32=1 needs_win64=1 ;;
  esac
done

require_packages cmake make g++ libgtest-dev googletest valgrind clang libclang-rt-14-dev binutils \
  pkgconf relacy-dev
if [ -n "$needs_benchmarks" ]; then
  require_packages libbenchmark-dev libtbb-dev libboost-dev
fi
if [ -n "$needs_windows" ]; then
  require_i386_architecture
  require_packages g++-mingw-w64-i686-posix binutils-mingw-w64-i686 \
    g++-mingw-w64-x86-64-posix binutils-mingw-w64-x86-64 wine wine32:i386 wine64 lld llvm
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
  if [ "$preset" = packages ]; then
    scripts/package.sh
  fi
  cmake --preset "$preset"
  cmake --build --preset "$preset" --parallel "$jobs"
  ctest --preset "$preset" --parallel "$jobs"
  echo "=== preset $preset passed in $((SECONDS - preset_started)) s"
done
echo "=== all presets passed (${presets[*]}) in $((SECONDS - started)) s"
