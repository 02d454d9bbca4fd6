#!/usr/bin/env bash
# Makes every package into build/packages/ (or OUTPUT_DIR): a Windows SDK
# zip per flavour, prioq-VERSION-windows-ARCH-ABI.zip, and for Linux a
# .tar.gz and the Debian packages libprioq1, libprioq-dev and prioq, each
# with a .sha256 beside it. Every flavour is a configure preset named
# package-* in CMakePresets.json, which carries all its settings (a release
# without tests, the install layout, what it ships); each is built here
# afresh in build/package/PRESET and packaged by CPack, its output in
# build/package/PRESET.log. Installs what it needs with apt-get when run as
# root.
#
#   scripts/package.sh [OUTPUT_DIR]
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/lib/packages.sh

require_packages cmake make g++ binutils dpkg-dev file gzip lintian

# The flavours, one package-* configure preset each, in the file's order.
flavours=()
while IFS= read -r preset; do flavours+=("$preset"); done < <(configure_presets '^package-')
if [ ${#flavours[@]} -eq 0 ]; then
  echo "prioq: CMakePresets.json has no package-* preset" >&2
  exit 1
fi
for preset in "${flavours[@]}"; do
  case $preset in
    package-windows-*)
      require_packages clang lld llvm g++-mingw-w64-i686-posix binutils-mingw-w64-i686 \
        g++-mingw-w64-x86-64-posix binutils-mingw-w64-x86-64
      break
      ;;
  esac
done

output=$(realpath -m "${1:-build/packages}")
jobs=$(build_jobs)
rm -rf "$output"
mkdir -p "$output"

for preset in "${flavours[@]}"; do
  build=build/package/$preset
  log=$build.log
  echo "=== packaging $preset in $build"
  rm -rf "$build"
  mkdir -p "$build"
  if ! {
    cmake --preset "$preset" &&
      cmake --build "$build" --parallel "$jobs" &&
      (cd "$build" && cpack -B "$output")
  } >"$log" 2>&1; then
    tail -n 40 "$log" >&2
    echo "prioq: packaging $preset failed; the whole log is $log" >&2
    exit 1
  fi
done

rm -rf "$output/_CPack_Packages"
echo "=== packages in $output:"
(cd "$output" && ls -1 -- *.zip *.tar.gz *.deb)
