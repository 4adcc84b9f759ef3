#!/usr/bin/env bash
# Installs every Debian and npm package that Kestrune needs to build, run and test.
# (libsimdjson-dev is the baseline of the Linux record benchmarks, bench/model_read.cpp and
# bench/convert_bench.cpp; nothing of the program or of the Windows build uses it.)
# Idempotent: quiet when everything is present; runs `apt-get update` only when a package is missing.
set -euo pipefail

packages=(
  g++ make cmake pkg-config git
  libboost-json1.81-dev libcurl4-openssl-dev libmodest-dev libpcre2-dev
  libcpp-httplib-dev libutf8proc-dev libssl-dev zlib1g-dev libbrotli-dev libfmt-dev
  libgtest-dev libgmock-dev libbenchmark-dev libcli11-dev
  libzip-dev libcsv-dev
  ca-certificates xdg-utils
  nodejs npm chromium fonts-ipafont-gothic
  clang-16 libfuzzer-16-dev libclang-rt-16-dev
  clang-format-14 clang-tidy-14
  libsimdjson-dev
)
# --windows: also what the Windows cross-build and its tests under wine need (scripts/build-windows.sh).
if [ "${1:-}" = --windows ]; then
  # dpkg-dev: dpkg-source unpacks the source packages with Debian's patches.
  packages+=(g++-mingw-w64-x86-64-posix wine wine64 googletest zip unzip xz-utils curl openssl dpkg-dev)
fi

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    # npm is bundled with some nodejs builds; a working npm counts as present.
    if [ "$p" = npm ] && command -v npm >/dev/null 2>&1; then continue; fi
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -gt 0 ]; then
  if [ "$(id -u)" -ne 0 ]; then
    if command -v sudo >/dev/null 2>&1 && sudo -n true 2>/dev/null; then
      SUDO=sudo
    else
      echo "Kestrune needs these Debian packages: ${missing[*]}" >&2
      echo "Run as root:  apt-get update && apt-get install -y ${missing[*]}" >&2
      exit 1
    fi
  else
    SUDO=
  fi
  echo "Installing: ${missing[*]}" >&2
  export DEBIAN_FRONTEND=noninteractive
  log=$(mktemp)
  if ! $SUDO apt-get update -qq >"$log" 2>&1; then
    cat "$log" >&2
    echo "install-deps: 'apt-get update' failed (output above). Check the network and the package sources in /etc/apt/, then run it again." >&2
    rm -f "$log"
    exit 1
  fi
  if ! $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}" >"$log" 2>&1; then
    tail -n 40 "$log" >&2
    echo "install-deps: 'apt-get install' of these packages failed (output above): ${missing[*]}" >&2
    echo "Try: apt-get update && apt-get install -y ${missing[*]}" >&2
    rm -f "$log"
    exit 1
  fi
  rm -f "$log"
fi

# Browser-test driver (no browser download: the tests use Debian's chromium).
root=$(cd "$(dirname "$0")/.." && pwd)
if [ -f "$root/tests/e2e/package.json" ] && [ ! -d "$root/tests/e2e/node_modules/playwright-core" ]; then
  log=$(mktemp)
  if ! (cd "$root/tests/e2e" && PLAYWRIGHT_SKIP_BROWSER_DOWNLOAD=1 npm install --no-audit --no-fund >"$log" 2>&1); then
    tail -n 40 "$log" >&2
    echo "install-deps: 'npm install' in tests/e2e failed (output above): the browser tests need playwright-core." >&2
    echo "Check that the npm registry can be reached ('npm ping'; proxy settings: 'npm config get proxy'), then run it again." >&2
    rm -f "$log"
    exit 1
  fi
  rm -f "$log"
fi
