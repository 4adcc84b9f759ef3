'use strict';
// What the browser tests share: a free port on 127.0.0.1 and waiting for a condition.
const net = require('node:net');

function freePort() {
  return new Promise((resolve, reject) => {
    const s = net.createServer();
    s.once('error', reject);
    s.listen(0, '127.0.0.1', () => {
      const { port } = s.address();
      s.close(() => resolve(port));
    });
  });
}

async function waitFor(what, check, timeoutMs = 20000) {
  const end = Date.now() + timeoutMs;
  for (;;) {
    const value = await check();
    if (value) return value;
    if (Date.now() > end) throw new Error('timed out waiting for ' + what);
    await new Promise((r) => setTimeout(r, 50));
  }
}

// Starts the program serving its page on a free port, its user folders and an empty settings
// file in `work`, files written to `outDir`; resolves once it prints the page's address.
async function startProgram(program, work, outDir) {
  const { spawn } = require('node:child_process');
  const fs = require('node:fs');
  const path = require('node:path');
  const env = { ...process.env, XDG_RUNTIME_DIR: path.join(work, 'run'), XDG_CONFIG_HOME: path.join(work, 'config'),
    XDG_CACHE_HOME: path.join(work, 'cache') };
  fs.mkdirSync(env.XDG_RUNTIME_DIR, { mode: 0o700 });
  fs.writeFileSync(path.join(work, 'settings.json'), '{}');
  const port = await freePort();
  const child = spawn(program, ['--no-browser', '--port', String(port), '--settings', path.join(work, 'settings.json'),
    '--dir', outDir], { env, stdio: ['ignore', 'pipe', 'pipe'] });
  const exited = new Promise((r) => child.on('exit', r));
  let output = '';
  child.stdout.on('data', (d) => { output += d; });
  child.stderr.on('data', (d) => { output += d; });
  const printed = /Kestrune: (http:\/\/127\.0\.0\.1:\d+\/main\.html\?token=[A-Za-z0-9_-]+)\n/;
  await waitFor('the page', () => printed.test(output) || child.exitCode !== null);
  if (child.exitCode !== null) throw new Error('the program ended: ' + output);
  return { child, exited, port, tokenAddress: printed.exec(output)[1] };
}

module.exports = { freePort, waitFor, startProgram };
