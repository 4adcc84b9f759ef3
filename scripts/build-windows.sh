#!/usr/bin/env bash
# Builds Kestrune for 64-bit Windows on Debian 12 (mingw-w64 cross-build), runs the whole test
# suite under wine, checks the packaged program, and writes dist/kestrune-<version>-win64.zip.
#   1. installs what the Windows build needs (scripts/install-deps.sh --windows);
#   2. builds the libraries from Debian's source packages, once per machine
#      (scripts/windows/build-deps.sh, cached under ~/.cache/kestrune/win64/);
#   3. makes the wine prefix build-win/wine-prefix, once, before anything runs under wine;
#   4. builds kestrune.exe (the desktop program), kestrune-cli.exe (the console program) and the
#      test programs into build-win/;
#   5. runs the GoogleTest suite under wine through ctest (the tests are listed as ctest starts);
#   6. writes the zip and checks it (scripts/windows/check-package.sh): unpacked alone into a
#      folder with Japanese in its path, it converts records to the same bytes and file names as
#      the Linux build, serves the page, refuses a foreign Host, and passes the browser test.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
jobs=${KESTRUNE_JOBS:-$(nproc)}
build=$root/build-win
started=$SECONDS
step() { echo "== build-windows: $* ($((SECONDS - started)) s)" >&2; }

step "installing what the build needs"
bash "$root/scripts/install-deps.sh" --windows

step "building the Windows libraries (cached)"
cache=$(bash "$root/scripts/windows/build-deps.sh" | tail -1)

step "making the wine prefix $build/wine-prefix"
# The same prefix the toolchain file gives the tests (CMAKE_CROSSCOMPILING_EMULATOR).
WINEPREFIX=$build/wine-prefix bash "$root/scripts/windows/wine-run.sh" --make-prefix

step "building kestrune.exe, kestrune-cli.exe and the tests"
# The CMake preset `win64` (build-win/, the toolchain file cmake/mingw-w64-x86_64.cmake).
options=(-DKESTRUNE_WIN64_CACHE="$cache")
if [ -n "${KESTRUNE_WERROR:-}" ]; then options+=(-DKESTRUNE_WERROR="$KESTRUNE_WERROR"); fi
cmake --preset win64 "${options[@]}" >/dev/null
cmake --build --preset win64 -j"$jobs"

step "running the tests under wine"
# Tests that cannot pass under wine are listed, with their reasons, in tests/wine-skips.txt.
skips=$(grep -v '^#' "$root/tests/wine-skips.txt" | awk 'NF {print $1}')
grep -v '^#' "$root/tests/wine-skips.txt" | awk 'NF {$1 = "  skipped under wine: " $1 " --"; print}' >&2
exclude=$(printf '%s\n' "$skips" | sed 's/\./\\./g' | paste -sd'|' -)
ctest --preset win64 -j"$jobs" ${exclude:+-E "^($exclude)\$"}

step "writing the zip"
# The version CMake took from project(VERSION ...), as the program shows it.
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")
[ -n "$version" ] || { echo "build-windows: no project version in $build/CMakeCache.txt" >&2; exit 1; }
zip=$root/dist/kestrune-$version-win64.zip
stage=$build/package
rm -rf "$stage" && mkdir -p "$stage" "$root/dist"
for program in kestrune kestrune-cli; do
  x86_64-w64-mingw32-strip -o "$stage/$program.exe" "$build/$program.exe"
done
cp -r "$root/web" "$stage/web"
cp "$root/settings.example.json" "$stage/"
# Windows' Notepad reads this best as UTF-8 with a BOM and CR LF line ends.
{ printf '\xef\xbb\xbf'; sed 's/$/\r/' "$root/scripts/windows/README-windows.txt"; } >"$stage/README-windows.txt"
rm -f "$zip"
(cd "$stage" && zip -q -r -X "$zip" kestrune.exe kestrune-cli.exe web settings.example.json README-windows.txt)

step "checking the packaged program"
bash "$root/scripts/windows/check-package.sh" "$zip"

step "done: $zip ($(stat -c %s "$zip") bytes)"
