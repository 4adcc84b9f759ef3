#!/usr/bin/env bash
# Checks the C++ sources with the project's .clang-format and .clang-tidy; exits non-zero on any
# finding and says which stage failed.
#
#   bash scripts/lint.sh [--format-only | --tidy-only] [BUILD_FOLDER]
#
# 1. clang-format-14 --dry-run -Werror on the project's own C++ files (src, tests, bench; not the
#    test fixtures, not tests/e2e/node_modules).
# 2. clang-tidy-14 on every translation unit of src/ and bench/ in BUILD_FOLDER's
#    compile_commands.json, as many at a time as there are cores (KESTRUNE_JOBS to choose). Without
#    BUILD_FOLDER, or when it has no compile_commands.json, the script configures the CMake preset
#    `dev` (build/, which writes compile_commands.json; configuring only: nothing is compiled).
#    This is a Linux build, so it sees the *_posix.cpp platform files only; the *_windows.cpp
#    files are checked by no tidy run.
set -euo pipefail
# The real path: compile_commands.json names files by it.
root=$(cd "$(dirname "$0")/.." && pwd -P)
cd "$root"

format=1 tidy=1
case "${1:-}" in
  --format-only) tidy=0; shift ;;
  --tidy-only) format=0; shift ;;
esac

for tool in clang-format-14 clang-tidy-14; do
  if ! command -v "$tool" >/dev/null 2>&1; then
    echo "lint: $tool is missing; run: bash scripts/install-deps.sh" >&2
    exit 1
  fi
done

# ---- clang-format ----
if [ "$format" = 1 ]; then
  mapfile -d '' files < <(find src tests bench \
    \( -name node_modules -o -path tests/fixtures -o -path tests/e2e/artifacts \) -prune -o \
    -type f \( -name '*.cpp' -o -name '*.h' \) -print0 | sort -z)
  echo "lint: clang-format on ${#files[@]} files" >&2
  if ! clang-format-14 --dry-run -Werror "${files[@]}"; then
    echo "lint: FAILED at the clang-format stage: the files above are not formatted as .clang-format says." >&2
    echo "lint: reformat them with: clang-format-14 -i FILE..." >&2
    exit 1
  fi
fi

# ---- clang-tidy ----
[ "$tidy" = 1 ] || { echo "lint: clean" >&2; exit 0; }
build=${1:-}
if [ -z "$build" ] || [ ! -f "$build/compile_commands.json" ]; then
  build="$root/build"
  log=$(mktemp)
  if ! cmake --preset dev >"$log" 2>&1; then
    cat "$log" >&2
    rm -f "$log"
    echo "lint: FAILED at the clang-tidy stage: configuring $build for compile_commands.json failed (output above)." >&2
    exit 1
  fi
  rm -f "$log"
fi
build=$(cd "$build" && pwd -P)

# Translation units of src/ and bench/ only (the tests are not tidied), as anchored regexes.
escaped=$(printf '%s' "$root" | sed 's/[][\.*^$+?(){}|/]/\\&/g')
units="^$escaped/(src|bench)/"
# Headers of the source tree only, not those generated into a build folder.
headers="^$escaped/src/[a-z/]+/(include/[a-z/]+|internal)/[^/]+\\.h\$"

jobs=${KESTRUNE_JOBS:-$(nproc)}
echo "lint: clang-tidy on the src/ and bench/ units of $build/compile_commands.json ($jobs at a time)" >&2
start=$(date +%s)
# clang-tidy counts, for every unit, the warnings it found in the libraries' headers and did not
# show ("12345 warnings generated."): only that line is dropped; every finding is still shown,
# and fails the run (WarningsAsErrors in .clang-tidy).
drop_counts() { sed -E '/^[0-9]+ (warnings?|errors?)( and [0-9]+ errors?)? generated\.$/d'; }
# The compile commands are gcc's: a warning option that clang does not know (-Wno-restrict) is no
# finding. The compiler warnings of cmake/warnings.cmake are, in clang's form.
extra=-Wno-unknown-warning-option
status=0
if command -v run-clang-tidy-14 >/dev/null 2>&1; then
  run-clang-tidy-14 -clang-tidy-binary "$(command -v clang-tidy-14)" -p "$build" -j "$jobs" -quiet \
    -extra-arg="$extra" -header-filter "$headers" "$units" 2>&1 | drop_counts >&2 || status=$?
else
  python3 - "$build/compile_commands.json" "$units" <<'EOF' | xargs -0 -r -n 1 -P "$jobs" \
      clang-tidy-14 -p "$build" -quiet --extra-arg="$extra" -header-filter "$headers" 2>&1 | drop_counts >&2 || status=$?
import json, re, sys
units = re.compile(sys.argv[2])
seen = set()
for entry in json.load(open(sys.argv[1])):
    f = entry["file"]
    if units.search(f) and f not in seen:
        seen.add(f)
        sys.stdout.write(f + "\0")
EOF
fi
echo "lint: clang-tidy took $(( $(date +%s) - start )) s" >&2
if [ "$status" -ne 0 ]; then
  echo "lint: FAILED at the clang-tidy stage: see the findings above (checks and reasons in .clang-tidy)." >&2
  exit 1
fi
echo "lint: clean" >&2
