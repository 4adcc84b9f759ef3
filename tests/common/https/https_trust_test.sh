#!/usr/bin/env bash
# Starts two HTTPS servers on 127.0.0.1 (node), one with a certificate from a fresh
# authority that the system is then told to trust, one from an authority it is never told of, and
# runs the HTTPS trust tests against them.
# Usage: https_trust_test.sh linux TEST_PROGRAM
#        https_trust_test.sh windows TRUST_ROOT_PROGRAM TEST_PROGRAM EMULATOR...
# Linux: the system's trust store (the distribution's bundle) is not changed by a test, so only
# the refusal of the unknown authority runs there.
set -euo pipefail
platform=$1; shift
if [ "$platform" = windows ]; then
  trust_root=$1 program=$2; shift 2
  emulator=("$@")
else
  program=$1
  emulator=()
fi

here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
pids=()
cleanup() {
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; wait "$p" 2>/dev/null || true; done
  rm -rf "$work"
}
trap cleanup EXIT
cd "$work"

# Two authorities, each signing a certificate for 127.0.0.1.
for name in trusted untrusted; do
  openssl req -x509 -newkey rsa:2048 -nodes -days 2 -subj "/CN=Kestrune test authority $name" \
    -addext basicConstraints=critical,CA:TRUE -addext keyUsage=critical,keyCertSign,cRLSign \
    -keyout "$name-ca.key" -out "$name-ca.pem" 2>/dev/null
  openssl req -newkey rsa:2048 -nodes -subj "/CN=127.0.0.1" -keyout "$name.key" -out "$name.csr" 2>/dev/null
  printf 'subjectAltName=IP:127.0.0.1,DNS:localhost\nextendedKeyUsage=serverAuth\nbasicConstraints=CA:FALSE\n' >"$name.ext"
  openssl x509 -req -in "$name.csr" -CA "$name-ca.pem" -CAkey "$name-ca.key" -CAcreateserial -days 2 \
    -extfile "$name.ext" -out "$name.pem" 2>/dev/null
done
# The servers: node's https module, answering every request with a fixed body.
cat >server.js <<'JS'
const fs = require('fs');
const [key, cert, chain] = process.argv.slice(2);
const body = 'hello over TLS\n';
const server = require('https').createServer(
  { key: fs.readFileSync(key), cert: fs.readFileSync(cert) + fs.readFileSync(chain) },
  (req, res) => res.writeHead(200, { 'Content-Type': 'text/plain', 'Content-Length': body.length }).end(body));
server.listen(0, '127.0.0.1', () => console.log(server.address().port));
JS
# start_server NAME: starts it and sets $port (not in a subshell, so that its id stays in $pids).
start_server() {
  local name=$1
  port=
  node server.js "$name.key" "$name.pem" "$name-ca.pem" >"$name.port" 2>"$name.log" &
  pids+=($!)
  for _ in $(seq 1 100); do
    port=$(head -1 "$name.port" 2>/dev/null || true)
    [ -n "$port" ] && return 0
    sleep 0.1
  done
  echo "https_trust_test: the HTTPS server for $name did not start: $(cat "$name.log")" >&2
  return 1
}
start_server untrusted
export KESTRUNE_TEST_HTTPS_UNTRUSTED=https://127.0.0.1:$port

if [ "$platform" = windows ]; then
  start_server trusted
  openssl x509 -in trusted-ca.pem -outform DER -out trusted-ca.der
  "${emulator[@]}" "$trust_root" "$work/trusted-ca.der"
  export KESTRUNE_TEST_HTTPS_TRUSTED=https://127.0.0.1:$port
  # wine passes the environment on to the Windows program.
  export WINEDEBUG=-all
fi

filter=()
if [ "$platform" = windows ]; then
  # Tests that cannot pass under wine: tests/wine-skips.txt.
  skips=$(grep -v '^#' "$here/../../wine-skips.txt" | awk 'NF {print $1}' | paste -sd: -)
  [ -n "$skips" ] && filter=("--gtest_filter=-$skips")
fi
"${emulator[@]}" "$program" "${filter[@]}"
