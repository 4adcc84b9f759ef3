#!/usr/bin/env bash
# Builds the whole suite in build-sanitize/ with AddressSanitizer and UndefinedBehaviorSanitizer
# (float-cast-overflow included) and runs it: the CMake preset `sanitize` (-O1 with line tables:
# reports keep their stack traces, the build stays short). Any sanitizer report fails the run,
# also one from a program that a test starts (the presets write the reports to
# build-sanitize/reports/).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
build=$root/build-sanitize
options=()
command -v ccache >/dev/null && options+=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
if [ -n "${KESTRUNE_WERROR:-}" ]; then options+=(-DKESTRUNE_WERROR="$KESTRUNE_WERROR"); fi
cmake --preset sanitize "${options[@]}" >/dev/null
reports="$build/reports"
rm -rf "$reports" && mkdir -p "$reports"
jobs=${KESTRUNE_JOBS:-$(nproc)}
cmake --build --preset sanitize -j"$jobs"
status=0
ctest --preset sanitize -j"$jobs" || status=$?
if compgen -G "$reports/*" >/dev/null; then
  echo "sanitize: sanitizer reports were written:" >&2
  for f in "$reports"/*; do echo "== $f" >&2; head -n 60 "$f" >&2; done
  status=1
fi
exit $status
