#!/usr/bin/env bash
# Builds the whole suite in build-sanitize/ with AddressSanitizer and UndefinedBehaviorSanitizer
# (float-cast-overflow included) and runs it. Any sanitizer report fails the run, also one from
# a program that a test starts (the reports are written to build-sanitize/reports/).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build="${KESTRUNE_SANITIZE_BUILD:-$root/build-sanitize}"
flags="-fsanitize=address,undefined,float-cast-overflow -fno-sanitize-recover=all -fno-omit-frame-pointer"
launcher=()
command -v ccache >/dev/null && launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
# -O1 with line tables: reports keep their stack traces, the build stays short.
cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_FLAGS_DEBUG="-O1 -g1" -DKESTRUNE_BENCH=OFF \
  -DCMAKE_CXX_FLAGS="$flags" -DCMAKE_EXE_LINKER_FLAGS="-fsanitize=address,undefined,float-cast-overflow" \
  "${launcher[@]}" >/dev/null
reports="$build/reports"
rm -rf "$reports" && mkdir -p "$reports"
export ASAN_OPTIONS="detect_leaks=1:log_path=$reports/asan"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1:log_path=$reports/ubsan"
cmake --build "$build" -j"$(nproc)"
status=0
(cd "$build" && ctest --output-on-failure -j"$(nproc)") || status=$?
if compgen -G "$reports/*" >/dev/null; then
  echo "sanitize: sanitizer reports were written:" >&2
  for f in "$reports"/*; do echo "== $f" >&2; head -n 60 "$f" >&2; done
  status=1
fi
exit $status
