# Sourced by the scripts: Wine prefixes of the project's own, each created
# once before tests run in parallel, with one wineserver kept up for each.
# 32-bit programs run in a 32-bit prefix; 64-bit programs need Wine's 64-bit
# loader and a 64-bit prefix (WINEARCH=win64). A prefix's architecture is
# fixed when it is created, so the two are separate; the test presets name
# theirs in WINEPREFIX.

prioq_wine_prefixes=()

# The Wine loader for a prefix architecture, win32 or win64. Debian keeps the
# 64-bit loader out of PATH.
wine_loader() {
  case $1 in
    win64) echo /usr/lib/wine/wine64 ;;
    *) echo wine ;;
  esac
}

# start_wine PREFIX [ARCH]: ARCH is win32 (the default) or win64.
start_wine() {
  local prefix=$1
  local arch=${2:-win32}
  local loader
  loader=$(wine_loader "$arch")
  export WINEDEBUG=-all
  export WINEDLLOVERRIDES="mscoree,mshtml="  # no Mono or Gecko installer prompts
  mkdir -p "$(dirname "$prefix")"
  if [ ! -f "$prefix/system.reg" ]; then
    echo "prioq: creating the $arch Wine prefix $prefix"
    WINEPREFIX=$prefix WINEARCH=$arch "$loader" wineboot --init >/dev/null 2>&1
    # wineboot returns before the prefix has settled; wait for every Wine
    # process of it to finish.
    WINEPREFIX=$prefix wineserver -w
  fi
  WINEPREFIX=$prefix wineserver -p >/dev/null 2>&1 </dev/null
  # Bring Wine's own system processes up now, holding no pipe of ours: if a
  # test started them, they would inherit its output and keep ctest waiting.
  WINEPREFIX=$prefix "$loader" wineboot >/dev/null 2>&1 </dev/null
  prioq_wine_prefixes+=("$prefix")
}

stop_wine() {
  local prefix
  for prefix in "${prioq_wine_prefixes[@]}"; do
    WINEPREFIX=$prefix wineserver -k >/dev/null 2>&1 || true
  done
}
