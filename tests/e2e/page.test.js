'use strict';
// Browser test of the page: starts the program (--no-browser on a free port, output into a fresh
// folder, the timetable site pointed at a small fake site started here), drives Debian's
// chromium through playwright-core, and checks a JSON → OuDiaSecond conversion, a refused second
// conversion while a slow one runs, a malformed record, both window sizes, and the end of the
// program when the page closes.
//
// Usage: node page.test.js /path/to/kestrune

process.env.PLAYWRIGHT_SKIP_BROWSER_DOWNLOAD = '1';

const assert = require('node:assert/strict');
const { spawn } = require('node:child_process');
const fs = require('node:fs');
const http = require('node:http');
const net = require('node:net');
const os = require('node:os');
const path = require('node:path');

let chromium;
try {
  ({ chromium } = require('playwright-core'));
} catch (e) {
  console.error('playwright-core is missing: run scripts/install-deps.sh (npm install in tests/e2e)');
  process.exit(1);
}

const binary = process.argv[2];
const here = __dirname;
const artifacts = path.join(here, 'artifacts');
const recordFile = path.join(here, 'record.json');
const BROWSER = '/usr/bin/chromium';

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

// A tiny stand-in for the timetable site: an area page, a line page with two stations, and,
// while `held` is set, requests that wait until released (then answered 404).
function startFakeSite() {
  const site = { requests: [], held: false, waiting: [] };
  const pages = {
    '/timetable/railway/area/99':
      '<html><body><div class="link-wrap"><a href="/timetable/railway/line/L1">テスト線</a></div></body></html>',
    '/timetable/railway/line/L1':
      '<html><body><div class="link-wrap">' +
      '<dl><dt><a href="/s/a">甲駅</a></dt><dd><ul><li><a href="/timetable/railway/station/a">時刻表</a></li></ul></dd></dl>' +
      '<dl><dt><a href="/s/b">乙駅</a></dt><dd><ul><li><a href="/timetable/railway/station/b">時刻表</a></li></ul></dd></dl>' +
      '</div></body></html>',
  };
  const answer = (req, res) => {
    const page = pages[req.url];
    res.writeHead(page ? 200 : 404, { 'Content-Type': 'text/html; charset=utf-8' });
    res.end(page || 'not found');
  };
  site.server = http.createServer((req, res) => {
    site.requests.push(req.url);
    if (site.held) site.waiting.push(() => answer(req, res));
    else answer(req, res);
  });
  site.release = () => {
    site.held = false;
    for (const go of site.waiting.splice(0)) go();
  };
  return new Promise((resolve) => site.server.listen(0, '127.0.0.1', () => {
    site.port = site.server.address().port;
    resolve(site);
  }));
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

function startProgram(port, settingsFile, outDir) {
  const child = spawn(binary, ['--no-browser', '--port', String(port), '--settings', settingsFile, '--dir', outDir],
    { stdio: ['ignore', 'pipe', 'pipe'] });
  const program = { child, output: '', exit: null };
  child.stdout.on('data', (d) => { program.output += d; });
  child.stderr.on('data', (d) => { program.output += d; });
  program.exited = new Promise((resolve) => child.on('exit', (code, signal) => {
    program.exit = { code, signal };
    resolve(program.exit);
  }));
  return program;
}

const results = [];
async function step(name, body) {
  const started = Date.now();
  try {
    await body();
    results.push([name, true]);
    console.log('ok   ' + name + ' (' + (Date.now() - started) + ' ms)');
  } catch (e) {
    results.push([name, false]);
    console.log('FAIL ' + name + '\n     ' + (e && e.stack ? e.stack : e));
    throw e;
  }
}

async function main() {
  assert.ok(binary && fs.existsSync(binary), 'give the path of the kestrune program');
  fs.mkdirSync(artifacts, { recursive: true });
  const work = fs.mkdtempSync(path.join(os.tmpdir(), 'kestrune-e2e-'));
  const outDir = path.join(work, 'out');
  fs.mkdirSync(outDir);
  const site = await startFakeSite();
  const settingsFile = path.join(work, 'settings.json');
  fs.writeFileSync(settingsFile, JSON.stringify({
    siteBaseUrl: 'http://127.0.0.1:' + site.port,
    infoPageUrl: 'http://127.0.0.1:' + site.port + '/about',
  }));
  const port = await freePort();
  const program = startProgram(port, settingsFile, outDir);
  const address = 'http://127.0.0.1:' + port + '/main.html';
  await waitFor('the program to serve the page', () => program.output.includes(address) || program.exit);
  assert.equal(program.exit, null, 'the program ended at start:\n' + program.output);

  // A fresh profile folder (the driver passes it to chromium as --user-data-dir).
  const context = await chromium.launchPersistentContext(path.join(work, 'profile'), {
    executablePath: BROWSER,
    args: ['--headless', '--no-sandbox', '--disable-gpu', '--no-first-run', '--disable-background-networking',
      '--disable-component-update', '--disable-sync'],
    viewport: { width: 1280, height: 720 },
    locale: 'ja-JP',
  });
  const page = context.pages()[0] || await context.newPage();
  const pageErrors = [];
  page.on('pageerror', (e) => pageErrors.push(String(e)));
  const files = () => fs.readdirSync(outDir).sort();

  try {
    await page.goto(address);
    await step('the page shows the version', async () => {
      await waitFor('the version', async () => (await page.textContent('#version')) === 'ver 0.20.10.17');
      // The pause is applied after the version has arrived.
      await waitFor('the pause in force', async () => (await page.textContent('#waitInForce')) === '1');
    });

    await step('a JSON record chosen through the file input becomes an OuDiaSecond file', async () => {
      // Record every text the status line shows during the run.
      await page.evaluate(() => {
        window.seenMessages = [];
        new MutationObserver(() => window.seenMessages.push(document.getElementById('message').textContent))
          .observe(document.getElementById('message'), { childList: true, characterData: true, subtree: true });
      });
      await page.check('input[name=source][value=json]');
      await page.setInputFiles('#jsonFile', recordFile);
      await waitFor('the file to be read', async () => (await page.textContent('#jsonInfo')).includes('record.json'));
      await page.check('input[name=output][value=OuDiaSecond]');
      // Enter in an option field confirms the text; it must not start a run.
      await page.press('#trainNameFormat', 'Enter');
      assert.deepEqual(await page.evaluate(() => window.seenMessages), []);
      assert.deepEqual(files(), []);
      // Keyboard alone: the focused convert button and Enter.
      await page.focus('#convert');
      await page.keyboard.press('Enter');
      await page.waitForSelector('#doneBox:not([hidden])', { timeout: 20000 });
      const written = (await page.textContent('#writtenPath')).trim();
      assert.equal(path.dirname(written), outDir, 'written path: ' + written);
      assert.match(path.basename(written), /^jsonテスト線_20201001改正_20201017作成\.oud2$/);
      assert.deepEqual(files(), [path.basename(written)]);
      const bytes = fs.readFileSync(written);
      assert.deepEqual([...bytes.subarray(0, 3)], [0xef, 0xbb, 0xbf]);
      assert.match(bytes.toString('utf8'), /FileType=OuDiaSecond\.1\.09/);
      const seen = await page.evaluate(() => window.seenMessages);
      assert.ok(seen.includes('変換を始めます…'), 'messages seen: ' + JSON.stringify(seen));
      assert.ok(seen.some((m) => m.endsWith(written) && !m.includes('(\'')), 'the driver\'s path report, decoded: ' + JSON.stringify(seen));
      assert.equal(await page.textContent('#message'), '変換が完了しました。');
      assert.ok(await page.isEnabled('#convert'));
      assert.ok(await page.isHidden('#errorBox'));
      // The keyboard focus lands on the result (it would otherwise fall back to the page's start).
      await waitFor('the focus on the result', () => page.evaluate(() => document.activeElement.id === 'doneBox'));
      await page.screenshot({ path: path.join(artifacts, 'page-1280x720.png'), fullPage: true });
    });

    await step('a malformed record shows the error text and writes no file', async () => {
      const before = files();
      await page.setInputFiles('#jsonFile', {
        name: 'broken.json', mimeType: 'application/json', buffer: Buffer.from('{"railwayData": {"name": "壊れた'),
      });
      await waitFor('the file to be read', async () => (await page.textContent('#jsonInfo')).includes('broken.json'));
      await page.click('#convert');
      await page.waitForSelector('#errorBox:not([hidden])', { timeout: 20000 });
      const text = await page.textContent('#errorText');
      assert.match(text, /Error/, 'error text: ' + text);
      assert.ok(!text.startsWith('error：'), 'the error is shown decoded: ' + text);
      await waitFor('the button to come back', () => page.isEnabled('#convert'));
      await waitFor('the focus on the error', () => page.evaluate(() => document.activeElement.id === 'errorBox'));
      assert.ok(await page.isHidden('#doneBox'));
      assert.deepEqual(files(), before);
      await page.screenshot({ path: path.join(artifacts, 'page-error.png'), fullPage: true });
      await page.click('#dismissError');
    });

    await step('the site lists fill the choosers and drive the progress bar', async () => {
      await page.check('input[name=source][value=ekitan]');
      await page.fill('#areaCode', '99');
      await page.press('#areaCode', 'Enter');  // keyboard alone
      await waitFor('the line list', async () => (await page.$$('#lineSelect option')).length === 2);
      await page.selectOption('#lineSelect', 'L1');
      await waitFor('the section list', async () => (await page.inputValue('#sectionSelect')) === 'L1');
      assert.equal((await page.$$('#sectionSelect option')).length, 1);
      assert.equal((await page.textContent('#sectionSelect option')).trim(), '甲～乙');
      assert.deepEqual(await page.$$eval('#loopStation option', (o) => o.map((x) => x.textContent)), ['なし', '甲', '乙']);
      assert.equal(await page.textContent('#progressText'), '1 / 1');
      assert.equal(await page.textContent('#fetched'), 'http://127.0.0.1:' + site.port + '/timetable/railway/line/L1');
      assert.match(await page.textContent('#estimate'), /2 ページ/);
      const today = new Date();
      const pad = (n) => String(n).padStart(2, '0');
      assert.equal(await page.inputValue('#inputDate'),
        today.getFullYear() + '-' + pad(today.getMonth() + 1) + '-' + pad(today.getDate()));
    });

    await step('setWait keeps a value of one or more and refuses a non-number', async () => {
      await page.fill('#waitTime', '0.5');
      await page.click('#applyWait');
      await waitFor('the value in force', async () => (await page.textContent('#waitInForce')) === '2');
      await page.fill('#waitTime', '1');
      await page.click('#applyWait');
      await waitFor('the value in force', async () => (await page.textContent('#waitInForce')) === '1');
      const refused = await page.evaluate(() => window.kestrune.call('setWait', 'abc').then(() => 'answered', (e) => e.message));
      assert.match(refused, /setWait/);
      await page.waitForSelector('#errorBox:not([hidden])');
      assert.equal(await page.textContent('#waitInForce'), '1');
      await page.click('#dismissError');
    });

    await step('a second conversion while one runs is refused with 他の路線を取得中です。', async () => {
      const before = files();
      site.held = true;
      const heldFrom = site.requests.length;
      await page.click('#convert');
      await waitFor('the slow site to be asked', () => site.waiting.length > 0, 30000);
      assert.ok(await page.isDisabled('#convert'));
      assert.equal(await page.textContent('#convert'), '変換中…');
      assert.ok(await page.isVisible('#loading'));

      const second = await context.newPage();
      await second.goto(address);
      // A page that connects during a run learns of it at once.
      await waitFor('the running state on the second page', () => second.isDisabled('#convert'));
      // Other operations answer while the run waits for the site.
      await waitFor('the version on the second page', async () => (await second.textContent('#version')) === 'ver 0.20.10.17');
      await waitFor('the pause on the second page', async () => (await second.textContent('#waitInForce')) === '1');
      const answer = await second.evaluate((text) =>
        window.kestrune.call('getTrainData', 'json', { jsonData: text }, 'json', {}), fs.readFileSync(recordFile, 'utf8'));
      assert.deepEqual(answer, { refused: true });
      for (const p of [page, second]) {
        await p.waitForSelector('#errorBox:not([hidden])');
        assert.match(await p.textContent('#errorText'), /他の路線を取得中です。/);
      }
      await page.screenshot({ path: path.join(artifacts, 'page-running.png'), fullPage: true });

      site.release();  // the site now refuses the page: the slow run ends with an error
      await waitFor('the slow run to end', () => page.isEnabled('#convert'), 30000);
      await waitFor('the second page to follow', () => second.isEnabled('#convert'));
      assert.equal(await page.textContent('#convert'), '変換する');
      assert.ok(site.requests.length > heldFrom);
      assert.deepEqual(files(), before, 'neither conversion wrote a file');
      await second.close();
    });

    await step('texts from the program are shown decoded', async () => {
      const cases = [
        ["('(1) 駅リスト生成中',){}", '(1) 駅リスト生成中'],
        ["('cannot read web page, Error code: ', 404){}", 'cannot read web page, Error code:  404'],
        ["(\"it's\",){}", "it's"],
        ["('say \\'hi\\' \"there\"',){}", 'say \'hi\' "there"'],
        ["(['KeyError: 駅\\n'],){}", 'KeyError: 駅'],
        // A report given as a list of lines keeps its line breaks.
        ["(['Traceback:\\n', '  File \"x\"\\n', 'KeyError: 駅\\n'],){}", 'Traceback:\n  File "x"\nKeyError: 駅'],
        ["('停車', {'甲': 1, '乙': [2, 3]}, 1.5e3, True){}", '停車 甲: 1, 乙: 2 3 1500 True'],
        ["('a\\u3000b\\tc\\\\d\\x7f',){}", 'a\u3000b\tc\\d\x7f'],
        ["('\\U0001f683',){}", '\u{1f683}'],
        ['(){}', ''],
        ['not the argument form', 'not the argument form'],
      ];
      const shown = await page.evaluate((texts) => texts.map((t) => window.kestrune.readableArgumentText(t)),
        cases.map(([text]) => text));
      assert.deepEqual(shown, cases.map(([, expected]) => expected));
    });

    await step('a reload keeps the program and restores the last choices', async () => {
      await page.reload();
      await waitFor('the version', async () => (await page.textContent('#version')) === 'ver 0.20.10.17');
      assert.ok(await page.isChecked('input[name=source][value=ekitan]'));
      assert.equal(await page.inputValue('#areaCode'), '99');
      assert.equal(await page.inputValue('#waitTime'), '1');
      assert.equal(program.exit, null);
    });

    await step('the page fits 800×600 without sideways scrolling', async () => {
      await page.setViewportSize({ width: 800, height: 600 });
      const width = await page.evaluate(() => document.documentElement.scrollWidth);
      assert.ok(width <= 800, 'scroll width ' + width);
      await page.focus('#convert');
      assert.ok(await page.evaluate(() => document.activeElement.id === 'convert'));
      await page.screenshot({ path: path.join(artifacts, 'page-800x600.png'), fullPage: true });
    });

    await step('the page raised no script errors', async () => {
      assert.deepEqual(pageErrors, []);
    });

    await step('closing the page ends the program with exit code 0', async () => {
      await page.close();
      await context.close();
      const exit = await Promise.race([program.exited, new Promise((r) => setTimeout(() => r('still running'), 20000))]);
      assert.deepEqual(exit, { code: 0, signal: null }, program.output);
      assert.match(program.output, /\('main\.html', \[\]\)\n\{\}\n/);
    });
  } finally {
    await context.close().catch(() => {});
    if (program.exit === null) program.child.kill('SIGKILL');
    site.release();
    site.server.close();
    site.server.closeAllConnections();
    fs.rmSync(work, { recursive: true, force: true });
  }
}

const began = Date.now();
main().then(() => {
  console.log('total ' + (Date.now() - began) + ' ms');
  console.log(results.length + ' passed, 0 failed');
  process.exit(0);  // nothing of the run may keep the process waiting
}, (e) => {
  if (!results.some(([, ok]) => !ok)) console.log('FAIL ' + (e && e.stack ? e.stack : e));
  const passed = results.filter(([, ok]) => ok).length;
  console.log(passed + ' passed, ' + (results.length - passed || 1) + ' failed');
  process.exit(1);
});
