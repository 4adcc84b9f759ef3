#!/usr/bin/env bash
# Builds Kestrune and runs every test (unit, integration and browser tests).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
bash "$root/scripts/install-deps.sh"
cmake -S "$root" -B "$root/build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_EXPORT_COMPILE_COMMANDS=ON >/dev/null
cmake --build "$root/build" -j"$(nproc)"
cd "$root/build"
ctest --output-on-failure -j"$(nproc)"

# Style and lint: clang-format and clang-tidy, with the compile commands of the build above.
bash "$root/scripts/lint.sh" "$root/build"

# Sanitizer run: the whole suite again with AddressSanitizer and UndefinedBehaviorSanitizer.
bash "$root/scripts/sanitize.sh"
# Fuzz smoke runs: each libFuzzer harness for 20 seconds from its seed corpus.
bash "$root/scripts/fuzz.sh" 20
# The Windows program: cross-built, its suite run under wine, zipped and checked.
bash "$root/scripts/build-windows.sh"
