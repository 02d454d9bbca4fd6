#!/usr/bin/env bash
# Makes every package into build/packages/: a Windows SDK zip per flavour,
# prioq-VERSION-windows-ARCH-ABI.zip, and for Linux a .tar.gz and a .deb,
# each with a .sha256 beside it. Every flavour is a configure preset, built
# here as a release without tests in build/package/PRESET. Installs what it
# needs with apt-get when run as root.
#
#   scripts/package.sh
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/lib/packages.sh

# The flavours to package, one configure preset each.
linux_flavours=(default)
windows_flavours=(windows-msvc windows-gnu windows-msvc-x64 windows-gnu-x64)

require_packages cmake make g++ dpkg-dev file
if [ ${#windows_flavours[@]} -gt 0 ]; then
  require_packages clang lld llvm g++-mingw-w64-i686-posix binutils-mingw-w64-i686 \
    g++-mingw-w64-x86-64-posix binutils-mingw-w64-x86-64
fi

output=$PWD/build/packages
jobs=$(build_jobs)
rm -rf "$output"
mkdir -p "$output"

# package PRESET [CMAKE_ARGUMENT...]: configures, builds and packages one
# flavour, its output in build/package/PRESET.log.
package() {
  local preset=$1
  shift
  local build=build/package/$preset
  local log=$build.log
  echo "=== packaging $preset"
  rm -rf "$build"
  mkdir -p "$build"
  if ! {
    cmake --preset "$preset" -B "$build" -DCMAKE_BUILD_TYPE=Release -DPRIOQ_INSTALL=ON \
      -DPRIOQ_BUILD_TESTS=OFF -DPRIOQ_BUILD_TOOLS=OFF -DPRIOQ_BUILD_BENCHMARKS=OFF "$@" &&
      cmake --build "$build" --parallel "$jobs" &&
      (cd "$build" && cpack -B "$output")
  } >"$log" 2>&1; then
    tail -n 40 "$log" >&2
    echo "prioq: packaging $preset failed; the whole log is $log" >&2
    exit 1
  fi
}

for preset in "${linux_flavours[@]}"; do
  # Under /usr, so that the library goes to Debian's multiarch directory.
  package "$preset" -DCMAKE_INSTALL_PREFIX=/usr
done
for preset in "${windows_flavours[@]}"; do
  package "$preset"
done

rm -rf "$output/_CPack_Packages"
echo "=== packages in build/packages:"
(cd "$output" && ls -1 -- *.zip *.tar.gz *.deb)
