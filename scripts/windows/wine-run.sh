#!/usr/bin/env bash
# Runs a Windows program under wine64 in $WINEPREFIX (default ~/.wine). The first run creates the
# prefix; runs started at the same time wait for it instead of each creating it half-way.
set -euo pipefail
export WINEDEBUG=${WINEDEBUG:--all}
# No .NET or HTML engine in the prefix: nothing here needs them, and creating the prefix would
# otherwise try to install them (or ask to, where a display is at hand).
export WINEDLLOVERRIDES=${WINEDLLOVERRIDES:-mscoree,mshtml=}
prefix=${WINEPREFIX:-$HOME/.wine}
export WINEPREFIX=$prefix
mkdir -p "$(dirname "$prefix")"
if [ ! -f "$prefix/.kestrune-ready" ]; then
  exec 9>"$prefix.lock"
  flock 9
  if [ ! -f "$prefix/.kestrune-ready" ]; then
    wineboot --init >/dev/null 2>&1 || { echo "wine-run: could not create the wine prefix $prefix" >&2; exit 1; }
    wineserver --wait || true
    touch "$prefix/.kestrune-ready"
  fi
  flock -u 9
  exec 9>&-
fi
exec wine "$@"
