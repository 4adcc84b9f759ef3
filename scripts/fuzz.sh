#!/usr/bin/env bash
# Builds the libFuzzer harnesses (Debian's clang-16; the CMake preset `fuzz`) in build-fuzz/ and runs each named harness
# (all when none is named) for SECONDS seconds, starting from its seeds: the test fixtures it
# reads (taken where they are, not copied) and tests/fuzz/corpus/<harness>/ (seeds of its own and
# the inputs of past findings). New inputs go to build-fuzz/corpus/<harness>/, findings to
# build-fuzz/findings/<harness>/; the run fails on a finding.
# Usage: bash scripts/fuzz.sh SECONDS [HARNESS...]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
seconds=${1:?usage: bash scripts/fuzz.sh SECONDS [HARNESS...]}
shift
all=(oud_reader values record argument_text site_pages odpt_builder page_request cache_metadata)
harnesses=("${@:-${all[@]}}")
build="$root/build-fuzz"

for tool in clang++-16; do
  command -v "$tool" >/dev/null || { echo "fuzz: $tool is missing (apt-get install clang-16 libfuzzer-16-dev libclang-rt-16-dev)" >&2; exit 1; }
done
options=()
command -v ccache >/dev/null && options+=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
if [ -n "${KESTRUNE_WERROR:-}" ]; then options+=(-DKESTRUNE_WERROR="$KESTRUNE_WERROR"); fi
cmake --preset fuzz "${options[@]}" >/dev/null
targets=()
for h in "${harnesses[@]}"; do targets+=("${h}_fuzz"); done
cmake --build --preset fuzz -j"${KESTRUNE_JOBS:-$(nproc)}" --target "${targets[@]}"

fixtures="$root/tests/fixtures"
# The folders of seeds a harness starts from, besides the new inputs of earlier runs: the fixture
# folders of what it reads, and tests/fuzz/corpus/<harness>/ when there is one. The site harness
# writes its own seeds (each fixture page behind the byte that picks it) into build-fuzz/seeds/.
seed_folders() {
  local h=$1
  seeds=()
  case $h in
    oud_reader) seeds+=("$fixtures/oudia") ;;
    record) seeds+=("$fixtures/shell" "$fixtures/convert") ;;
    odpt_builder) seeds+=("$fixtures/odpt") ;;
    site_pages)
      rm -rf "$build/seeds/$h"
      if ! KESTRUNE_FUZZ_SEEDS="$build/seeds/$h" "$build/tests/fuzz/${h}_fuzz"; then
        echo "fuzz: $h could not write its seeds from $fixtures/site into $build/seeds/$h" >&2
        return 1
      fi
      seeds+=("$build/seeds/$h")
      ;;
  esac
  if [ -d "$root/tests/fuzz/corpus/$h" ]; then seeds+=("$root/tests/fuzz/corpus/$h"); fi
}

status=0
for h in "${harnesses[@]}"; do
  mkdir -p "$build/corpus/$h" "$build/findings/$h"
  if ! seed_folders "$h"; then
    status=1
    continue
  fi
  echo "fuzz: $h for ${seconds} s" >&2
  if ! (cd "$build/findings/$h" && ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 ASAN_SYMBOLIZER_PATH=$(command -v llvm-symbolizer || true) \
        "$build/tests/fuzz/${h}_fuzz" -max_total_time="$seconds" -timeout=25 -rss_limit_mb=2048 \
        -print_final_stats=1 "$build/corpus/$h" "${seeds[@]}" 2>"$build/findings/$h/log.txt"); then
    echo "fuzz: $h found a fault; see $build/findings/$h/log.txt" >&2
    tail -n 40 "$build/findings/$h/log.txt" >&2
    status=1
  else
    grep -E '^stat::(number_of_executed_units|average_exec_per_sec)' "$build/findings/$h/log.txt" | sed "s/^/fuzz: $h /" >&2
  fi
done
exit $status
