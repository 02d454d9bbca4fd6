# Sourced by the scripts: makes sure Debian packages are installed.
#
# require_packages PKG...: installs the missing ones with apt-get when run as
# root; otherwise names them and exits.

require_i386_architecture() {
  if ! dpkg --print-foreign-architectures | grep -qx i386; then
    if [ "$(id -u)" -ne 0 ]; then
      echo "prioq: the i386 architecture is needed; run as root:" >&2
      echo "  dpkg --add-architecture i386 && apt-get update" >&2
      exit 1
    fi
    dpkg --add-architecture i386
    PRIOQ_APT_UPDATED=
  fi
}

require_packages() {
  local missing=()
  local package
  for package in "$@"; do
    if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed"; then
      missing+=("$package")
    fi
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  if [ "$(id -u)" -ne 0 ]; then
    echo "prioq: missing packages; install them with:" >&2
    echo "  sudo apt-get install ${missing[*]}" >&2
    exit 1
  fi
  echo "prioq: installing ${missing[*]}"
  if [ -z "${PRIOQ_APT_UPDATED:-}" ]; then
    apt-get update -qq
    PRIOQ_APT_UPDATED=1
  fi
  DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}"
}

# The number of parallel jobs: CMAKE_BUILD_PARALLEL_LEVEL when set (on a
# shared machine), else every core, at least one.
build_jobs() {
  if [ -n "${CMAKE_BUILD_PARALLEL_LEVEL:-}" ]; then
    echo "$CMAKE_BUILD_PARALLEL_LEVEL"
  else
    nproc 2>/dev/null || echo 1
  fi
}

# configure_presets [REGEX]: the names of the configure presets of
# CMakePresets.json that cmake lists (hidden ones are not), one a line, in
# the file's order; only those matching REGEX if given.
configure_presets() {
  list_presets configure "${1:-}"
}

# test_presets [REGEX]: the same for the test presets.
test_presets() {
  list_presets test "${1:-}"
}

list_presets() {
  local kind=$1 pattern=${2:-}
  cmake --list-presets="$kind" | sed -n 's/^  "\([^"]*\)".*/\1/p' | grep -E -- "${pattern:-.}" || true
}
