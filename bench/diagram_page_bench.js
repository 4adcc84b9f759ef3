'use strict';
// Diagram drawing in the page, in Chromium: opens a diagram file through 「ダイヤグラムファイルを開く」
// and, for every dia, measures from choosing it in the dia chooser to the diagram drawn (the new
// SVG in the page and two animation frames after it), and the time of one zoom step (a viewBox
// change). Prints each figure against the target of 1 s.
//
// Usage: node bench/diagram_page_bench.js PROGRAM FILE.oud2 [ROUNDS]
//   PROGRAM is build/kestrune; FILE is, for example, the file that
//   `build/bench/bench_diagram_bench --write FILE` generates (83 stations, 12 dias, 7611 trains).
process.env.PLAYWRIGHT_SKIP_BROWSER_DOWNLOAD = '1';
const path = require('node:path');
const { chromium } = require(path.join(__dirname, '..', 'tests', 'e2e', 'node_modules', 'playwright-core'));
const { spawn } = require('node:child_process');
const fs = require('node:fs');
const net = require('node:net');
const os = require('node:os');

const [program, file, roundsText] = process.argv.slice(2);
const rounds = Number(roundsText) || 3;

function freePort() {
  return new Promise((resolve) => {
    const s = net.createServer();
    s.listen(0, '127.0.0.1', () => { const { port } = s.address(); s.close(() => resolve(port)); });
  });
}

(async () => {
  const work = fs.mkdtempSync(path.join(os.tmpdir(), 'kestrune-page-bench-'));
  const port = await freePort();
  const child = spawn(program, ['--no-browser', '--port', String(port), '--dir', work, '--settings', path.join(work, 'none.json')],
    { stdio: ['ignore', 'pipe', 'inherit'] });
  await new Promise((resolve) => child.stdout.on('data', (d) => { if (String(d).includes('main.html')) resolve(); }));
  const browser = await chromium.launch({ executablePath: '/usr/bin/chromium', args: ['--headless', '--no-sandbox', '--disable-gpu'] });
  try {
    const page = await browser.newPage({ viewport: { width: 1280, height: 800 } });
    await page.goto('http://127.0.0.1:' + port + '/main.html');
    const opened = Date.now();
    await page.setInputFiles('#diagramFile', file);
    await page.waitForSelector('#diagramHost svg.diagram', { state: 'attached', timeout: 30000 });
    console.log('open the file (read in the page, sent, read, dia 0 drawn): ' + (Date.now() - opened) + ' ms');
    const dias = await page.locator('#diagramDia option').count();
    let worst = 0;
    const best = [];
    for (let dia = 0; dia < dias; ++dia) {
      let bestMs = Infinity;
      for (let r = 0; r < rounds; ++r) {
        const target = r % 2 === 0 ? dia : (dia + 1) % dias;  // always a change of dia
        const ms = await page.evaluate(async (index) => {
          const select = document.getElementById('diagramDia');
          if (select.value === String(index)) {
            select.value = String((index + 1) % select.options.length);
            select.dispatchEvent(new Event('change'));
            await new Promise((r) => { const t = setInterval(() => { if (!document.querySelector('#diagramHost svg[data-dia="' + index + '"]')) { clearInterval(t); r(); } }, 5); });
            await new Promise((r) => setTimeout(r, 200));
          }
          const started = performance.now();
          select.value = String(index);
          select.dispatchEvent(new Event('change'));
          await new Promise((resolve) => {
            const check = () => document.querySelector('#diagramHost svg[data-dia="' + index + '"]');
            if (check()) return resolve();
            const o = new MutationObserver(() => { if (check()) { o.disconnect(); resolve(); } });
            o.observe(document.getElementById('diagramHost'), { childList: true });
          });
          await new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r)));
          return performance.now() - started;
        }, target);
        if (target === dia) bestMs = Math.min(bestMs, ms);
      }
      best.push(Math.round(bestMs));
      worst = Math.max(worst, bestMs);
    }
    console.log('choose a dia → drawn, best of the rounds per dia (ms): ' + best.join(' '));
    console.log('slowest dia: ' + Math.round(worst) + ' ms (target: under 1000 ms)');
    const zoom = await page.evaluate(async () => {
      const times = [];
      for (let i = 0; i < 20; ++i) {
        const started = performance.now();
        window.kestruneDiagram.zoomTo(i % 2 ? 3 * 3600 : 3600);
        await new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r)));
        times.push(performance.now() - started);
      }
      times.sort((a, b) => a - b);
      return times[Math.floor(times.length / 2)];
    });
    console.log('one zoom step (viewBox change, two frames), median: ' + zoom.toFixed(1) + ' ms');
  } finally {
    await browser.close();
    child.kill('SIGTERM');
    fs.rmSync(work, { recursive: true, force: true });
  }
})();
