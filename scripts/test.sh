#!/usr/bin/env bash
# Builds Kestrune and runs every test: the Linux build and its suite (unit, integration and
# browser tests), lint, the suite again under the sanitizers, the fuzz smoke runs, then the
# Windows build with its suite under wine and the check of its zip.
#   bash scripts/test.sh           all of it (what CI runs)
#   bash scripts/test.sh --quick   the Linux build and its suite only, for the developer loop
# Each stage prints its elapsed seconds as it ends, and the times of all stages at the end; a
# failing stage is named. Every build is one of the CMake presets (CMakePresets.json: dev,
# sanitize, fuzz, win64), which make compiler warnings errors; KESTRUNE_WERROR=OFF in the
# environment turns that off, except under CI=true. KESTRUNE_JOBS sets how many compile and test
# jobs every stage runs at a time (default: as many as there are cores).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
if [ "${CI:-}" = true ]; then export KESTRUNE_WERROR=ON; fi

quick=0
case "${1:-}" in
  --quick) quick=1 ;;
  "") ;;
  *)
    echo "usage: bash scripts/test.sh [--quick]" >&2
    exit 2
    ;;
esac

jobs=${KESTRUNE_JOBS:-$(nproc)}
started=$SECONDS
times=()
summary() {
  echo "== test: stage times ($jobs jobs; load $(cut -d' ' -f1-3 /proc/loadavg)):" >&2
  for t in "${times[@]}"; do echo "==   $t" >&2; done
  echo "==   total: $((SECONDS - started)) s" >&2
}
# stage NAME COMMAND...: runs the command as one stage of the run.
stage() {
  local name=$1 t0=$SECONDS
  shift
  echo "== test: $name" >&2
  if ! "$@"; then
    times+=("$name: FAILED after $((SECONDS - t0)) s")
    summary
    echo "== test: FAILED at the stage '$name' (output above)" >&2
    exit 1
  fi
  times+=("$name: $((SECONDS - t0)) s")
  echo "== test: $name: done in $((SECONDS - t0)) s" >&2
}

werror=()
if [ -n "${KESTRUNE_WERROR:-}" ]; then werror=(-DKESTRUNE_WERROR="$KESTRUNE_WERROR"); fi
linux_build() { cmake --preset dev "${werror[@]}" >/dev/null && cmake --build --preset dev -j"$jobs"; }
linux_suite() { ctest --preset dev -j"$jobs"; }

stage "installing what the build needs" bash "$root/scripts/install-deps.sh"
stage "Linux build" linux_build
stage "Linux suite" linux_suite
if [ "$quick" = 1 ]; then
  summary
  exit 0
fi

# Style and lint: clang-format and clang-tidy, with the compile commands of the build above.
stage "lint" bash "$root/scripts/lint.sh" "$root/build"
# Sanitizer run: the whole suite again with AddressSanitizer and UndefinedBehaviorSanitizer.
stage "sanitizer build and suite" bash "$root/scripts/sanitize.sh"
# Fuzz smoke runs: each libFuzzer harness for 20 seconds from its seed corpus.
stage "fuzz smoke runs" bash "$root/scripts/fuzz.sh" 20
# The Windows program: cross-built, its suite run under wine, zipped and checked.
stage "Windows build, suite under wine, package check" bash "$root/scripts/build-windows.sh"
summary
