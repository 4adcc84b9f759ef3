#!/bin/bash
# Regenerates the Shift_JIS and CP932 tables (test fixtures and the Windows build's arrays) from
# this machine's glibc iconv. Run on Linux after a glibc upgrade changes its converters.
set -euo pipefail
repo="$(cd "$(dirname "$0")/.." && pwd)"
tmp="$(mktemp -d)"
trap 'rm -rf "$tmp"' EXIT
g++ -std=c++20 -O1 -o "$tmp/gen" "$repo/scripts/gen_encoding_tables.cpp"
"$tmp/gen" "$repo"
