#!/usr/bin/env bash
# Ctrl-C on Windows, under wine: wine hands a SIGINT of the process to the console's control
# handlers as CTRL_C_EVENT, on a thread of their own, as Windows does with a Ctrl-C typed in the
# console. A site run in its first pause (before any request) is interrupted once: it must stop
# with "中止しました", exit code 130, and no file.
# Usage: ctrl_c_wine_test.sh KESTRUNE_EXE EMULATOR...
set -euo pipefail
program=$1; shift
emulator=("$@")

work=$(mktemp -d)
pid=
cleanup() {
  if [ -n "$pid" ]; then kill -KILL "$pid" 2>/dev/null || true; wait "$pid" 2>/dev/null || true; fi
  rm -rf "$work"
}
trap cleanup EXIT
cd "$work"
mkdir out
# Windows paths (wine's Z: is the root of the Linux file system); nothing listens on port 9.
windows_path=$(printf 'Z:%s' "$work" | sed 's|/|\\\\|g')
printf '{"siteBaseUrl":"http://127.0.0.1:9/","infoPageUrl":"http://x/","pageCacheFolder":"%s\\\\cache"}' \
  "$windows_path" >settings.json

fail() {
  echo "ctrl_c_wine_test: $*" >&2
  echo "-- standard error:" >&2
  cat err.txt >&2 || true
  exit 1
}

# The emulator execs wine, so $! is the Windows program's own process.
"${emulator[@]}" "$program" fetch ekitan --line-name テスト線 --line-id L1 --date 20201017 --wait 30 \
  --output json --settings settings.json --dir out >out.txt 2>err.txt &
pid=$!

# The first stage line comes as the run starts, just before its 30-second pause.
for _ in $(seq 600); do
  grep -q '駅の一覧' err.txt && break
  kill -0 "$pid" 2>/dev/null || fail "the program ended before its pause"
  sleep 0.1
done
grep -q '駅の一覧' err.txt || fail "the run did not start within a minute"
sleep 0.5
kill -INT "$pid"
sent=$SECONDS
code=0
wait "$pid" || code=$?
pid=
[ $((SECONDS - sent)) -lt 10 ] || fail "the run took $((SECONDS - sent)) s to stop"
[ "$code" = 130 ] || fail "exit code $code, not 130"
grep -q '中止しました' err.txt || fail "no 中止しました"
[ ! -s out.txt ] || fail "standard output is not empty: $(cat out.txt)"
[ -z "$(ls -A out)" ] || fail "a file was written: $(ls -A out)"
echo "ctrl_c_wine_test: the first Ctrl-C stopped the run (exit code 130)"
