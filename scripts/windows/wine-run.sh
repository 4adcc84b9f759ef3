#!/usr/bin/env bash
# Runs a Windows program under wine64 in $WINEPREFIX (default: build-win/wine-prefix of this
# checkout, never the user's ~/.wine).
#   wine-run.sh PROGRAM.exe ARGS...   runs it, making the prefix first if it is not ready;
#   wine-run.sh --make-prefix         only makes the prefix (scripts/build-windows.sh does this
#                                     before anything runs under wine).
# The prefix is made once, under a lock: a run started while it is being made waits for it
# instead of starting wine on a half-made prefix (whose user folders, Temp among them, are still
# being written). It counts as ready once wineboot has finished and the wine server has saved the
# registry and ended.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
export WINEDEBUG=${WINEDEBUG:--all}
# No .NET or HTML engine in the prefix: nothing here needs them, and creating the prefix would
# otherwise try to install them (or ask to, where a display is at hand).
export WINEDLLOVERRIDES=${WINEDLLOVERRIDES:-mscoree,mshtml=}
prefix=${WINEPREFIX:-$root/build-win/wine-prefix}
export WINEPREFIX=$prefix

if [ ! -f "$prefix/.kestrune-ready" ]; then
  mkdir -p "$(dirname "$prefix")"
  exec 9>"$prefix.lock"
  flock 9
  if [ ! -f "$prefix/.kestrune-ready" ]; then
    log=$(mktemp)
    # The lock's descriptor is not handed to wine: the server it starts outlives this script.
    if ! wineboot --init >"$log" 2>&1 9>&-; then
      cat "$log" >&2
      rm -f "$log"
      echo "wine-run: 'wineboot --init' failed for the wine prefix $prefix (output above)" >&2
      exit 1
    fi
    if ! wineserver --wait 9>&-; then
      rm -f "$log"
      echo "wine-run: the wine server of $prefix did not end after making the prefix" >&2
      exit 1
    fi
    rm -f "$log"
    [ -f "$prefix/system.reg" ] && [ -d "$prefix/drive_c/users" ] ||
      { echo "wine-run: wineboot left no registry or user folders in $prefix" >&2; exit 1; }
    touch "$prefix/.kestrune-ready"
  fi
  flock -u 9
  exec 9>&-
fi
[ "${1:-}" = --make-prefix ] && exit 0
exec wine "$@"
