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
  fi
  wineserver -p >/dev/null 2>&1 &
}

stop_wine() {
  wineserver -k >/dev/null 2>&1 || true
}
