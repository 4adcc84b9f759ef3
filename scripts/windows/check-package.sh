#!/usr/bin/env bash
# Checks the Windows zip as a user gets it: unpacked alone into an empty folder whose path has
# Japanese in it, and run there under wine with no other file.
#   - kestrune.exe is a GUI-subsystem program (no console window) and kestrune-cli.exe a console
#     one, both with the version resource;
#   - `kestrune-cli.exe convert RECORD.json --output OuDia|OuDiaSecond|json` writes the same bytes
#     under the same (Japanese) file name as the Linux build run the same way, and so does
#     kestrune.exe;
#   - `kestrune.exe --no-browser` serves the page and refuses a request with a foreign Host;
#   - the browser test (tests/e2e) passes against kestrune.exe, which ends when the page closes.
# Usage: check-package.sh dist/kestrune-<version>-win64.zip
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
zip=$(realpath "$1")
wine_run=$root/scripts/windows/wine-run.sh
export WINEPREFIX=${WINEPREFIX:-$root/build-win/wine-prefix}
export WINEDEBUG=-all

fail() { echo "check-package: FAILED: $*" >&2; exit 1; }
say() { echo "check-package: $*" >&2; }

scratch=$(mktemp -d)
# The Linux program's user folders (settings, documents) are the check's own, never the user's.
export XDG_CONFIG_HOME=$scratch/config XDG_DOCUMENTS_DIR=$scratch/documents
server_pid=
cleanup() {
  if [ -n "$server_pid" ]; then kill "$server_pid" 2>/dev/null || true; wait "$server_pid" 2>/dev/null || true; fi
  rm -rf "$scratch"
}
trap cleanup EXIT

# The Linux program, for the comparison (built here when missing).
if [ ! -x "$root/build/kestrune" ]; then
  say "building the Linux program for the comparison"
  cmake -S "$root" -B "$root/build" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
  cmake --build "$root/build" --target kestrune -j"$(nproc)" >/dev/null
fi

win="$scratch/テスト 利用者/ダウンロード/Kestrune"
lin="$scratch/テスト 利用者/Linux/Kestrune"
mkdir -p "$win" "$lin"
unzip -q "$zip" -d "$win"
for f in kestrune.exe kestrune-cli.exe web/main.html web/settings.js settings.example.json README-windows.txt; do
  [ -e "$win/$f" ] || fail "the zip has no $f"
done

# --- the two programs: subsystem and version resource -----------------------------------------
# The PE header's Subsystem field: 2 is a GUI program, 3 a console program.
subsystem() {
  local pe
  pe=$(od -An -t u4 -j 60 -N 4 "$1" | tr -d ' ')
  od -An -t u2 -j $((pe + 92)) -N 2 "$1" | tr -d ' '
}
[ "$(subsystem "$win/kestrune.exe")" = 2 ] || fail "kestrune.exe is not a GUI-subsystem program ($(subsystem "$win/kestrune.exe"))"
[ "$(subsystem "$win/kestrune-cli.exe")" = 3 ] || fail "kestrune-cli.exe is not a console program ($(subsystem "$win/kestrune-cli.exe"))"
for program in kestrune kestrune-cli; do
  node -e 'const d = require("fs").readFileSync(process.argv[1]);
    const has = (t) => d.includes(Buffer.from(t, "utf16le"));
    for (const t of ["時刻表からダイヤグラムへ", "Kestrune", "0.20.10.17", process.argv[2] + ".exe"])
      if (!has(t)) { console.error("no " + t); process.exit(1); }' "$win/$program.exe" "$program" ||
    fail "$program.exe lacks its version resource"
done
say "kestrune.exe: GUI subsystem; kestrune-cli.exe: console; both with the version resource"
cp "$root/build/kestrune" "$lin/"
cp -r "$root/web" "$lin/web"
cp "$root/settings.example.json" "$lin/"

# --- conversions: same bytes under the same names --------------------------------------------
records=(
  "$root/tests/fixtures/convert/record.json|$root/tests/fixtures/convert/options.json"
  "$root/tests/fixtures/shell/small_record.json|"
  "$root/tests/e2e/record.json|"
)
n=0
for entry in "${records[@]}"; do
  record=${entry%%|*}
  options=${entry#*|}
  n=$((n + 1))
  name="記録 $n.json"
  cp "$record" "$win/$name"
  cp "$record" "$lin/$name"
  extra=()
  if [ -n "$options" ]; then
    # The command line takes the converter's own options only (the comment is the driver's).
    node -e 'const o = JSON.parse(require("fs").readFileSync(process.argv[1], "utf8")); delete o.comment;
      process.stdout.write(JSON.stringify(o))' "$options" >"$win/設定 $n.json" || fail "cannot read $options"
    cp "$win/設定 $n.json" "$lin/設定 $n.json"
    extra=(--options "設定 $n.json")
  fi
  for output in OuDia OuDiaSecond json; do
    # The console program, and the desktop one on the last record: the same commands.
    exe=kestrune-cli.exe
    [ "$n" -lt "${#records[@]}" ] || exe=kestrune.exe
    before=$(cd "$win" && ls -A | sort)
    (cd "$win" && "$wine_run" "$exe" convert "$name" --output "$output" "${extra[@]}" >"$scratch/win.out" 2>"$scratch/win.err") ||
      fail "$exe convert '$name' --output $output: $(cat "$scratch/win.err")"
    (cd "$lin" && ./kestrune convert "$name" --output "$output" "${extra[@]}" >"$scratch/lin.out" 2>"$scratch/lin.err") ||
      fail "Linux kestrune convert '$name' --output $output: $(cat "$scratch/lin.err")"
    written=$(comm -13 <(echo "$before") <(cd "$win" && ls -A | sort))
    [ "$(echo "$written" | grep -c .)" -eq 1 ] || fail "$output from '$name': expected one new file under wine, got: $written"
    [ -f "$lin/$written" ] || fail "$output from '$name': the Linux build wrote no file named '$written' ($(cd "$lin" && ls))"
    cmp -s "$win/$written" "$lin/$written" || fail "$output from '$name': '$written' differs between Windows and Linux"
    say "same bytes ($exe): $written ($(stat -c %s "$win/$written") bytes)"
  done
done

# --- the page: served, and a foreign Host refused ----------------------------------------------
port=$(node -e 'const s=require("net").createServer().listen(0,"127.0.0.1",()=>{console.log(s.address().port);s.close()})')
# Its address file goes to the user folder of the build's own wine prefix (wine sets LOCALAPPDATA).
(cd "$win" && exec "$wine_run" kestrune.exe --no-browser --port "$port" >"$scratch/serve.out" 2>&1) &
server_pid=$!
page=
for _ in $(seq 1 120); do
  page=$(curl -s -o /dev/null -w '%{http_code}' "http://127.0.0.1:$port/main.html" || true)
  [ "$page" = 200 ] && break
  kill -0 "$server_pid" 2>/dev/null || fail "kestrune.exe --no-browser ended: $(cat "$scratch/serve.out")"
  sleep 0.5
done
[ "$page" = 200 ] || fail "the page was not served on port $port: $(cat "$scratch/serve.out")"
foreign=$(curl -s -o /dev/null -w '%{http_code}' -H "Host: attacker.example:$port" "http://127.0.0.1:$port/main.html" || true)
[ "$foreign" = 403 ] || fail "a foreign Host was answered $foreign, not 403"
# Operations need the printed address's token.
token=$(sed -n 's|^Kestrune: http://127.0.0.1:[0-9]*/main.html?token=\([A-Za-z0-9_-]*\).*|\1|p' "$scratch/serve.out" | head -n 1)
[ -n "$token" ] || fail "no address with a token was printed: $(cat "$scratch/serve.out")"
call() { curl -s -o /dev/null -w '%{http_code}' -X POST -H "Origin: http://127.0.0.1:$port" --data '[]' "$@" || true; }
without=$(call "http://127.0.0.1:$port/call/getVersion")
with=$(call "http://127.0.0.1:$port/call/getVersion?token=$token")
[ "$without" = 403 ] && [ "$with" = 200 ] || fail "getVersion: $without without the token (not 403), $with with it (not 200)"
say "page served (200); foreign Host refused ($foreign); operations need the token ($without without, $with with)"
kill "$server_pid" 2>/dev/null || true
wait "$server_pid" 2>/dev/null || true
server_pid=

# --- the browser test against the unpacked program ---------------------------------------------
say "browser test against kestrune.exe under wine"
node "$root/tests/e2e/page.test.js" --windows "$wine_run" "$win/kestrune.exe"
say "all checks passed"
