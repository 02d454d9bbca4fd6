# Sourced by the scripts: a Wine prefix of the project's own, created once
# before tests run in parallel, and one wineserver kept up for all of them.

start_wine() {
  export WINEPREFIX=$1
  export WINEDEBUG=-all
  export WINEDLLOVERRIDES="mscoree,mshtml="  # no Mono or Gecko installer prompts
  mkdir -p "$(dirname "$WINEPREFIX")"
  if [ ! -f "$WINEPREFIX/system.reg" ]; then
    echo "prioq: creating the Wine prefix $WINEPREFIX"
    wineboot --init >/dev/null 2>&1
    # wineboot returns before the prefix has settled; wait for every Wine
    # process of it to finish.
    wineserver -w
  fi
  wineserver -p >/dev/null 2>&1 </dev/null
  # Bring Wine's own system processes up now, holding no pipe of ours: if a
  # test started them, they would inherit its output and keep ctest waiting.
  wineboot >/dev/null 2>&1 </dev/null
}

stop_wine() {
  wineserver -k >/dev/null 2>&1 || true
}
