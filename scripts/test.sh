#!/usr/bin/env bash
# Builds and runs every test suite on this machine: each Linux preset
# (optimised, address+undefined sanitizers, thread sanitizer, valgrind,
# libFuzzer). Installs what it needs with apt-get when run as root.
#
#   scripts/test.sh [PRESET...]     default: every preset
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/lib/packages.sh

linux_presets=(default asan tsan valgrind fuzz)
presets=("$@")
[ ${#presets[@]} -eq 0 ] && presets=("${linux_presets[@]}")

require_packages cmake make g++ libgtest-dev valgrind clang libclang-rt-14-dev binutils

jobs=$(build_jobs)
started=$SECONDS
for preset in "${presets[@]}"; do
  echo "=== preset $preset"
  cmake --preset "$preset"
  cmake --build --preset "$preset" --parallel "$jobs"
  ctest --preset "$preset" --parallel "$jobs"
done
echo "=== all presets passed (${presets[*]}) in $((SECONDS - started)) s"
