#!/usr/bin/env bash
# Builds Kestrune and starts it: the page is served on http://127.0.0.1:31518/main.html.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
bash "$root/scripts/install-deps.sh"
cmake -S "$root" -B "$root/build" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$root/build" -j"$(nproc)"
exec "$root/build/kestrune" "$@"
