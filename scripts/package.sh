#!/usr/bin/env bash
# Makes every package into build/packages/: a Windows SDK zip per flavour,
# prioq-VERSION-windows-ARCH-ABI.zip, and for Linux a .tar.gz and the
# Debian packages libprioq1, libprioq-dev and prioq, each with a .sha256
# beside it. Every flavour is a configure preset, built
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

require_packages cmake make g++ dpkg-dev file gzip lintian
if [ ${#windows_flavours[@]} -gt 0 ]; then
  require_packages clang lld llvm g++-mingw-w64-i686-posix binutils-mingw-w64-i686 \
    g++-mingw-w64-x86-64-posix binutils-mingw-w64-x86-64
fi

output=$PWD/build/packages
jobs=$(build_jobs)
rm -rf "$output"
mkdir -p "$output"

# package PRESET [-B BUILD_DIR] [CMAKE_ARGUMENT...]: configures, builds and
# packages one flavour in BUILD_DIR (build/package/PRESET unless named), its
# output in BUILD_DIR.log.
package() {
  local preset=$1
  shift
  local build=build/package/$preset
  if [ "${1:-}" = -B ]; then
    build=$2
    shift 2
  fi
  local log=$build.log
  echo "=== packaging $preset in $build"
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

# finish_debian_package DEB: what CPack cannot say, made with dpkg-deb from
# the package's own tree (the files, and so their md5sums, unchanged).
#  * CPack gives a package with a library under /usr/lib maintainer scripts
#    that run ldconfig; the package's ldconfig trigger (cmake/debian/triggers)
#    does that job, as Debian asks, so the scripts go.
#  * libprioq1 and libprioq-dev are Multi-Arch: same, which CPack cannot
#    write: the library and its development files are in the multiarch
#    directory, and what they share across architectures is the same for
#    each. (The program's package, prioq, is not a library's.)
# The package and its checksum are made again.
finish_debian_package() {
  local deb=$1
  local tree
  tree=$(mktemp -d)
  dpkg-deb --raw-extract "$deb" "$tree/root"
  rm -f "$tree/root/DEBIAN/postinst" "$tree/root/DEBIAN/postrm"
  sed -i '/^Multi-Arch:/d; /^Architecture:/a Multi-Arch: same' "$tree/root/DEBIAN/control"
  dpkg-deb --root-owner-group --build "$tree/root" "$deb" >/dev/null
  rm -rf "$tree"
  (cd "$(dirname "$deb")" && sha256sum "$(basename "$deb")" >"$(basename "$deb").sha256")
}

for preset in "${linux_flavours[@]}"; do
  # The archive in the plain layout (lib/, lib/pkgconfig/, lib/cmake/),
  # which every distribution's CMake and pkg-config search, with the prioq
  # program and a README at its top; the Debian packages under /usr, the
  # library in Debian's multiarch directory, the program in a package of its
  # own.
  package "$preset" -B "build/package/$preset-archive" -DCMAKE_INSTALL_LIBDIR=lib \
    -DPRIOQ_BUILD_TOOLS=ON -DPRIOQ_PACKAGE_README=ON
  package "$preset" -B "build/package/$preset-debian" -DCMAKE_INSTALL_PREFIX=/usr \
    -DPRIOQ_DEBIAN_PACKAGES=ON -DPRIOQ_BUILD_TOOLS=ON
  for deb in "$output"/libprioq*_*.deb; do
    finish_debian_package "$deb"
  done
done
for preset in "${windows_flavours[@]}"; do
  package "$preset" -DPRIOQ_PACKAGE_README=ON
done

rm -rf "$output/_CPack_Packages"
echo "=== packages in build/packages:"
(cd "$output" && ls -1 -- *.zip *.tar.gz *.deb)
