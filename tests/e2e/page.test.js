'use strict';
// Browser test of the page: starts the program (--no-browser on a free port, output into a fresh
// folder, the timetable site pointed at a small fake site started here), drives Debian's
// chromium through playwright-core, and checks a JSON → OuDiaSecond conversion and its diagram,
// a diagram file opened on the page, a refused second
// conversion while a slow one runs, a malformed record, both window sizes, and the end of the
// program when the page closes.
//
// Usage: node page.test.js [--windows] PROGRAM [ARGUMENT...]
//   PROGRAM [ARGUMENT...] is the command that starts kestrune, e.g. build/kestrune, or, for the
//   Windows program under wine, --windows scripts/windows/wine-run.sh build-win/kestrune.exe.
//   With --windows, paths are handed to the program and read back in wine's Windows form (the
//   Linux root is drive Z:).

process.env.PLAYWRIGHT_SKIP_BROWSER_DOWNLOAD = '1';

const assert = require('node:assert/strict');
const { spawn } = require('node:child_process');
const fs = require('node:fs');
const http = require('node:http');
const os = require('node:os');
const path = require('node:path');

let chromium;
try {
  ({ chromium } = require('playwright-core'));
} catch (e) {
  console.error('playwright-core is missing: run scripts/install-deps.sh (npm install in tests/e2e)');
  process.exit(1);
}

const windows = process.argv[2] === '--windows';
const command = process.argv.slice(windows ? 3 : 2);

// A Linux path as the program takes it, and a path the program shows as a Linux path.
const toProgramPath = (p) => (windows ? 'Z:' + p.replace(/\//g, '\\') : p);
const fromProgramPath = (p) => (windows ? p.replace(/^[Zz]:/, '').replace(/\\/g, '/') : p);
const here = __dirname;
const artifacts = path.join(here, 'artifacts');
const recordFile = path.join(here, 'record.json');
const BROWSER = '/usr/bin/chromium';

const { freePort, waitFor } = require('./support');

// A tiny stand-in for the timetable site: an area page with two lines, their line pages (みなと線
// lists its main section among its sections, as the site does), and no station page (404). A
// path may be delayed; while `held` matches a path, its requests wait until released. Every
// request is logged with its arrival time.
function startFakeSite() {
  const site = { requests: [], log: [], held: null, waiting: [], delays: {} };
  const station = (name, code) =>
    '<dl><dt><a href="/s/' + code + '">' + name + '駅</a></dt><dd><ul><li><a href="/timetable/railway/station/' + code +
    '">時刻表</a></li></ul></dd></dl>';
  const pages = {
    '/timetable/railway/area/99':
      '<html><body><div class="link-wrap"><a href="/timetable/railway/line/L1">テスト線</a>' +
      '<a href="/timetable/railway/line/L2">みなと線</a><a href="/timetable/railway/line/L3">さくら線</a></div></body></html>',
    '/timetable/railway/line/L1':
      '<html><body><div class="link-wrap">' + station('甲', 'a') + station('乙', 'b') + '</div></body></html>',
    '/timetable/railway/line/L2':
      '<html><body><div class="link-wrap">' + station('大川', 'o') + station('中町', 'n') + station('港', 'm') + '</div>' +
      '<div class="list-area"><a href="/timetable/railway/line/L2">大川～港</a>' +
      '<a href="/timetable/railway/line/S2">大川～中町</a></div></body></html>',
    // An area and a line whose lists hold a link without a code (its address ends in "/").
    '/timetable/railway/area/98':
      '<html><body><div class="link-wrap"><a href="/timetable/railway/line/L4">やま線</a>' +
      '<a href="/timetable/railway/line/">名前だけの路線</a></div></body></html>',
    '/timetable/railway/line/L4':
      '<html><body><div class="link-wrap">' + station('上', 'u') + station('下', 'd') + '</div>' +
      '<div class="list-area"><a href="/timetable/railway/line/">上～下 (臨時)</a></div></body></html>',
  };
  // Line L3 is the fixture line of the scraper's tests, with its station and train pages.
  const fixtures = path.join(here, '..', 'fixtures', 'site');
  const fixture = (url) => {
    const u = new URL(url, 'http://site');
    let file = null;
    if (u.pathname === '/timetable/railway/line/L3') file = 'line-L1.html';
    else if (u.pathname.startsWith('/timetable/railway/station/s')) file = 'station-' + u.pathname.split('/').pop() + '.html';
    else if (u.pathname === '/timetable/railway/train') file = 'train-' + u.searchParams.get('tx') + '.html';
    else if (u.pathname === '/timetable/pc/css/common/common-blessed1.css') file = 'common-blessed1.css';
    if (!file || file.includes('/') || !fs.existsSync(path.join(fixtures, file))) return null;
    return fs.readFileSync(path.join(fixtures, file), 'utf8');
  };
  const answer = (req, res) => {
    const page = pages[req.url.split('?')[0]] || fixture(req.url);
    res.writeHead(page ? 200 : 404, { 'Content-Type': 'text/html; charset=utf-8' });
    res.end(page || 'not found');
  };
  site.server = http.createServer((req, res) => {
    site.requests.push(req.url);
    site.log.push({ url: req.url, at: Date.now() });
    const delay = site.delays[req.url] || 0;
    if (site.held && site.held.test(req.url)) site.waiting.push(() => answer(req, res));
    else setTimeout(() => answer(req, res), delay);
  });
  site.release = () => {
    site.held = null;
    for (const go of site.waiting.splice(0)) go();
  };
  return new Promise((resolve) => site.server.listen(0, '127.0.0.1', () => {
    site.port = site.server.address().port;
    resolve(site);
  }));
}


// The program's private folder (where it leaves its address with the token) is the test's own
// (under wine: the user folder of the wine prefix, which wine sets).
function startProgram(port, settingsFile, outDir, work) {
  const env = { ...process.env, XDG_RUNTIME_DIR: path.join(work, 'run') };
  fs.mkdirSync(env.XDG_RUNTIME_DIR, { mode: 0o700 });
  const child = spawn(command[0], [...command.slice(1), '--no-browser', '--port', String(port),
    '--settings', toProgramPath(settingsFile), '--dir', toProgramPath(outDir)], { stdio: ['ignore', 'pipe', 'pipe'], env });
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
    // KESTRUNE_E2E_KEEP_GOING=1 runs the later steps too (to list every failing path at once).
    if (!process.env.KESTRUNE_E2E_KEEP_GOING) throw e;
  }
}

async function main() {
  assert.ok(command.length > 0 && fs.existsSync(command[command.length - 1]), 'give the command that starts kestrune');
  fs.mkdirSync(artifacts, { recursive: true });
  const work = fs.mkdtempSync(path.join(os.tmpdir(), 'kestrune-e2e-'));
  const outDir = path.join(work, 'out');
  fs.mkdirSync(outDir);
  const site = await startFakeSite();
  const settingsFile = path.join(work, 'settings.json');
  const cacheDir = path.join(work, 'cache');
  fs.writeFileSync(settingsFile, JSON.stringify({
    siteBaseUrl: 'http://127.0.0.1:' + site.port,
    infoPageUrl: 'http://127.0.0.1:' + site.port + '/about',
    pageCacheFolder: cacheDir,
  }));
  const port = await freePort();
  const program = startProgram(port, settingsFile, outDir, work);
  const address = 'http://127.0.0.1:' + port + '/main.html';
  // The printed address carries the token that the page trades for its cookie.
  const printed = new RegExp('Kestrune: (' + address.replace(/[.?]/g, '\\$&') + '\\?token=[A-Za-z0-9_-]{43})\\n');
  await waitFor('the program to serve the page', () => printed.test(program.output) || program.exit);
  assert.equal(program.exit, null, 'the program ended at start:\n' + program.output);
  const tokenAddress = printed.exec(program.output)[1];

  // A fresh profile folder (the driver passes it to chromium as --user-data-dir).
  const context = await chromium.launchPersistentContext(path.join(work, 'profile'), {
    executablePath: BROWSER,
    args: ['--headless', '--no-sandbox', '--disable-gpu', '--no-first-run', '--disable-background-networking',
      '--disable-component-update', '--disable-sync'],
    viewport: { width: 1280, height: 800 },
    locale: 'ja-JP',
  });
  const page = context.pages()[0] || await context.newPage();
  const pageErrors = [];
  page.on('pageerror', (e) => pageErrors.push(String(e)));
  const files = () => fs.readdirSync(outDir).sort();

  try {
    await page.goto(tokenAddress);
    await step('the page opened with its token has its cookie, and other callers none', async () => {
      assert.equal(page.url(), address);  // the token is gone from the address bar
      const status = await new Promise((resolve, reject) => {
        const req = http.request({ host: '127.0.0.1', port, path: '/call/getVersion', method: 'POST',
          headers: { Origin: 'http://127.0.0.1:' + port, 'Content-Type': 'application/json' } },
        (res) => { res.resume(); resolve(res.statusCode); });
        req.on('error', reject);
        req.end('[]');
      });
      assert.equal(status, 403);
    });
    await step('the page shows the version', async () => {
      await waitFor('the version', async () => (await page.textContent('#version')) === 'ver 0.20.10.17');
      // The pause in force comes with its own answer, which may follow the version's.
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
      const shownPath = (await page.textContent('#writtenPath')).trim();
      const written = fromProgramPath(shownPath);
      assert.equal(path.dirname(written), outDir, 'written path: ' + written);
      assert.match(path.basename(written), /^jsonテスト線_20201001改正_20201017作成\.oud2$/);
      assert.deepEqual(files(), [path.basename(written)]);
      const bytes = fs.readFileSync(written);
      assert.deepEqual([...bytes.subarray(0, 3)], [0xef, 0xbb, 0xbf]);
      assert.match(bytes.toString('utf8'), /FileType=OuDiaSecond\.1\.09/);
      const seen = await page.evaluate(() => window.seenMessages);
      assert.ok(seen.includes('変換を始めます…'), 'messages seen: ' + JSON.stringify(seen));
      assert.ok(seen.some((m) => m.endsWith(shownPath) && !m.includes('(\'')), 'the driver\'s path report, decoded: ' + JSON.stringify(seen));
      // The result is told once: in the result box, while the status line says what was done.
      assert.equal(await page.textContent('#message'), 'ファイルを書き出しました。');
      assert.equal((await page.textContent('#status')).split('変換が完了しました。').length - 1, 1);
      // The summary of what the file holds.
      assert.match(await page.textContent('#summary'), /^駅 \d+・ダイヤ 1・種別 \d+・列車 \d+ 本 \(20201001改正: /);
      assert.ok(await page.isHidden('#warnings'));
      assert.ok(await page.isEnabled('#convert'));
      assert.ok(await page.isHidden('#errorBox'));
      // The keyboard focus lands on the result (it would otherwise fall back to the page's start).
      await waitFor('the focus on the result', () => page.evaluate(() => document.activeElement.id === 'doneBox'));
      await page.screenshot({ path: path.join(artifacts, 'done-1280x800.png') });
      // The path goes to the clipboard with one button.
      await context.grantPermissions(['clipboard-read', 'clipboard-write'], { origin: 'http://127.0.0.1:' + port });
      await page.click('#copyPath');
      await waitFor('the copy', async () => (await page.textContent('#copyState')) !== '');
      assert.equal(await page.textContent('#copyState'), 'コピーしました。');
      assert.equal(await page.evaluate(() => navigator.clipboard.readText()), shownPath);
    });

    await step('the written file\'s diagram is drawn, one polyline per train, over the whole day', async () => {
      const written = fromProgramPath((await page.textContent('#writtenPath')).trim());
      const trainsInFile = (fs.readFileSync(written, 'utf8').match(/^Ressya\.\r?$/gm) || []).length;
      assert.ok(trainsInFile > 0);
      await waitFor('the diagram', () => page.evaluate(() => !!document.querySelector('#diagramHost svg.diagram')));
      const drawn = await page.evaluate(() => {
        const svg = document.querySelector('#diagramHost svg.diagram');
        const keys = [...svg.querySelectorAll('polyline.train')].map((p) => p.dataset.direction + ' ' + p.dataset.train);
        return { keys: [...new Set(keys)].length, stations: svg.querySelectorAll('line.station').length,
          width: svg.viewBox.baseVal.width, plotWidth: Number(svg.dataset.plotWidth) };
      });
      assert.equal(drawn.keys, trainsInFile);
      assert.ok(drawn.stations > 1);
      assert.equal(drawn.width, drawn.plotWidth);  // dia 0 over 24 hours
      await page.locator('#diagram').scrollIntoViewIfNeeded();
      await page.screenshot({ path: path.join(artifacts, 'diagram-1280x800.png') });
    });

    await step('a diagram file opened with ダイヤグラムファイルを開く: its dias, zoom, pan, a train on hover, saving', async () => {
      // An editor's Shift_JIS file: 3 stations, 4 trains.
      await page.setInputFiles('#diagramFile', path.join(here, '..', 'fixtures', 'oudia', 'notes.oud'));
      await waitFor('the file\'s diagram', async () => (await page.textContent('#diagramTitle')).includes('早瀬川線'));
      assert.equal(await page.locator('#diagramHost polyline.train').count(), 4);
      // Hovering a vertex of train 101 at 中町 shows the train and its times there.
      const at = await page.evaluate(() => {
        const { view } = window.kestruneDiagram;
        const p = [...view.svg.querySelectorAll('polyline.train')].find((e) => e.dataset.number === '101');
        const [x, y] = p.getAttribute('points').split(' ')[1].split(',').map(Number);
        window.kestruneDiagram.zoomTo(3600);
        view.start = (x - view.data.plotLeft) / view.data.xPerSecond - 1800;
        window.kestruneDiagram.panBy(0);
        const box = document.getElementById('diagramHost').getBoundingClientRect();
        const vb = view.svg.viewBox.baseVal;
        return { x: box.left + (x - vb.x) / vb.width * box.width, y: box.top + (y - vb.y) * box.height / vb.height };
      });
      await page.mouse.move(at.x + 1, at.y + 1);
      await waitFor('the train\'s times', () => page.isVisible('#diagramTip'));
      const tipText = await page.textContent('#diagramTip');
      assert.match(tipText, /^101 普通/);
      assert.match(tipText, /中町: 6:15 着 \/ 6:16 発$/);

      // A file of two dias (UTF-8): the chooser by keyboard, the zoom buttons, the wheel and the keys.
      const stations = ['東', '中', '西'].map((n) => 'Eki.\nEkimei=' + n + '\n.\n').join('');
      const dia = (name, trains) => 'Dia.\nDiaName=' + name + '\nKudari.\n' +
        trains.map((t) => 'Ressya.\nHoukou=Kudari\nSyubetsu=0\nRessyabangou=' + t[0] + '\nEkiJikoku=' + t[1] + '\n.\n').join('') +
        '.\nNobori.\n.\n.\n';
      const text = '\ufeffFileType=OuDiaSecond.1.09\nRosen.\nRosenmei=二ダイヤ線\n' + stations +
        'Ressyasyubetsu.\nSyubetsumei=普通\nDiagramSenColor=00FF0000\n.\n' +
        dia('平日', [['1', '1;60000,1;60500/60530,1;61000/'], ['3', '1;70000,1;70500/70530,1;71000/']]) +
        dia('休日', [['9', '1;80000,1;80500/80530,1;81000/']]) + 'KitenJikoku=400\n.\n';
      await page.setInputFiles('#diagramFile', { name: 'two.oud2', mimeType: 'application/octet-stream', buffer: Buffer.from(text, 'utf8') });
      await waitFor('the two dias', async () => (await page.locator('#diagramDia option').count()) === 2);
      assert.equal(await page.locator('#diagramHost polyline.train').count(), 2);
      await page.focus('#diagramDia');
      await page.keyboard.press('ArrowDown');
      await waitFor('dia 1', () => page.evaluate(() => document.querySelector('#diagramHost svg[data-dia="1"]') !== null));
      assert.equal(await page.locator('#diagramHost polyline.train').count(), 1);
      const viewWidth = () => page.evaluate(() => document.querySelector('#diagramHost svg').viewBox.baseVal.width);
      const plotWidth = await page.evaluate(() => Number(document.querySelector('#diagramHost svg').dataset.plotWidth));
      assert.equal(await viewWidth(), plotWidth);
      await page.click('.zoomGroup button[data-hours="3"]');
      assert.equal(await viewWidth(), plotWidth / 8);
      assert.equal(await page.getAttribute('.zoomGroup button[data-hours="3"]', 'aria-pressed'), 'true');
      const box = await page.locator('#diagramHost').boundingBox();
      await page.mouse.move(box.x + box.width / 2, box.y + 10);
      await page.mouse.wheel(0, 400);
      await waitFor('the wheel\'s zoom', async () => (await viewWidth()) > plotWidth / 8);
      await page.focus('#diagramScroll');
      const before = await viewWidth();
      await page.keyboard.press('+');
      assert.ok((await viewWidth()) < before);
      const startOf = () => page.evaluate(() => document.querySelector('#diagramHost svg').viewBox.baseVal.x);
      const left = await startOf();
      await page.keyboard.press('ArrowRight');
      assert.ok((await startOf()) > left);
      // Zoom and pan change the view only: the train is still there.
      assert.equal(await page.locator('#diagramHost polyline.train').count(), 1);

      // 画像を保存 saves the program's SVG.
      const [download] = await Promise.all([page.waitForEvent('download'), page.click('#diagramSave')]);
      assert.match(download.suggestedFilename(), /^two_休日\.svg$/);
      const saved = fs.readFileSync(await download.path(), 'utf8');
      assert.match(saved, /^<svg xmlns="http:\/\/www\.w3\.org\/2000\/svg"/);
      assert.match(saved, /data-number="9"/);

      // A file that is not a diagram file: the reader's message, and the drawing stays.
      await page.setInputFiles('#diagramFile', { name: 'notes.txt', mimeType: 'text/plain', buffer: Buffer.from('hello\n') });
      await waitFor('the error', async () => (await page.textContent('#diagramNote')).includes('OuDia / OuDiaSecond のファイルではありません'));
      // Only files written in this run can be drawn by their path.
      const refused = await page.evaluate(() => window.kestrune.call('openDiagram', { written: '/etc/passwd' }, 0).then(() => '', (e) => e.message));
      assert.match(refused, /この実行で書き出したものではありません/);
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
      // The kind's name, a colon and a blank, then the message.
      assert.match(text, /^入力エラー: jsonData: JSON として読めません/, 'error text: ' + text);
      assert.ok(!text.startsWith('error：'), 'the error is shown decoded: ' + text);
      await waitFor('the button to come back', () => page.isEnabled('#convert'));
      await waitFor('the focus on the error', () => page.evaluate(() => document.activeElement.id === 'errorBox'));
      assert.ok(await page.isHidden('#doneBox'));
      assert.deepEqual(files(), before);
      await page.screenshot({ path: path.join(artifacts, 'error-1280x800.png') });
      await page.click('#dismissError');
    });

    await step('the site lists fill the choosers and drive the progress bar', async () => {
      await page.check('input[name=source][value=ekitan]');
      await page.fill('#areaCode', '99');
      await page.press('#areaCode', 'Enter');  // keyboard alone
      await waitFor('the line list', async () => (await page.$$('#lineSelect option')).length === 4);
      await page.selectOption('#lineSelect', 'L1');
      await waitFor('the section list', async () => (await page.inputValue('#sectionSelect')) === 'L1');
      assert.equal((await page.$$('#sectionSelect option')).length, 1);
      assert.equal((await page.textContent('#sectionSelect option')).trim(), '甲～乙');
      assert.deepEqual(await page.$$eval('#loopStation option', (o) => o.map((x) => x.textContent)), ['なし', '甲', '乙']);
      // A list's progress is its own, apart from the conversion's bar.
      assert.equal(await page.textContent('#listProgress'), '一覧の取得: 1 / 1');
      assert.equal(await page.textContent('#progressText'), '0 / 0');
      assert.equal(await page.textContent('#fetched'), '—');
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
      assert.equal(await page.inputValue('#waitTime'), '2', 'the field shows the pause in force');
      await page.fill('#waitTime', '1');
      await page.click('#applyWait');
      await waitFor('the value in force', async () => (await page.textContent('#waitInForce')) === '1');
      const refused = await page.evaluate(() => window.kestrune.call('setWait', 'abc').then(() => 'answered', (e) => e.message));
      assert.match(refused, /setWait/);
      await page.waitForSelector('#errorBox:not([hidden])');
      assert.equal(await page.textContent('#waitInForce'), '1');
      await page.click('#dismissError');
    });

    await step('保存したページを消す empties the page cache and says how many pages went', async () => {
      // The pages live in the cache's own marked subfolder; the folder's other files are not its.
      const pages = path.join(cacheDir, 'kestrune-pages');
      fs.mkdirSync(pages, { recursive: true });
      fs.writeFileSync(path.join(pages, 'kestrune-page-cache.txt'), 'KestrunePageCache 1\n');
      const page1 = '0'.repeat(32) + '.page', page2 = 'a'.repeat(32) + '.page';
      for (const name of [page1, page2, page1 + '.tmp-1-0']) fs.writeFileSync(path.join(pages, name), 'x');
      fs.writeFileSync(path.join(cacheDir, 'keep.page'), 'x');
      await page.click('#clearCache');
      await waitFor('the cache to be emptied', async () => /2 ページ/.test(await page.textContent('#cacheState')));
      assert.deepEqual(fs.readdirSync(pages), ['kestrune-page-cache.txt']);
      assert.deepEqual(fs.readdirSync(cacheDir).sort(), ['keep.page', 'kestrune-pages']);
    });

    await step('a second conversion while one runs is refused with 他の路線を取得中です。', async () => {
      const before = files();
      site.held = /./;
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
      

      site.release();  // the site now refuses the page: the slow run ends with an error
      await waitFor('the slow run to end', () => page.isEnabled('#convert'), 30000);
      await waitFor('the second page to follow', () => second.isEnabled('#convert'));
      assert.equal(await page.textContent('#convert'), '変換する');
      assert.ok(site.requests.length > heldFrom);
      assert.deepEqual(files(), before, 'neither conversion wrote a file');
      await second.close();
    });

    // The conversion calls this page makes, as sent.
    const sent = [];
    await page.route('**/call/getTrainData', (route) => {
      sent.push(JSON.parse(route.request().postData()));
      route.continue();
    });
    const runToEnd = async (p = page) => {
      await p.click('#convert');
      await waitFor('the run to end', async () => (await p.textContent('#convert')) === '変換する' &&
        !(await p.isDisabled('#convert')) && (!(await p.isHidden('#errorBox')) || !(await p.isHidden('#doneBox'))), 30000);
    };

    await step('an operator\'s railways that answer late never fill another operator\'s chooser', async () => {
      // The open-data lists as the page receives them, answered here: operator A's railways late.
      const answer = (route, body, delay) => setTimeout(() => route.fulfill({
        status: 200, contentType: 'application/json', body: JSON.stringify(body) }), delay);
      await page.route('**/call/getODPTOperatorList', (route) => answer(route, [['op.A', '甲鉄道'], ['op.B', '乙鉄道']], 0));
      await page.route('**/call/getODPTRailwayList', (route) => {
        const [operator] = JSON.parse(route.request().postData());
        if (operator === 'op.A') answer(route, [['rail.A', '甲線']], 1500);
        else answer(route, [['rail.B', '乙線']], 0);
      });
      try {
        await page.check('input[name=source][value=ODPTchallenge]');
        await page.click('#loadOperators');
        await waitFor('the operators', async () => (await page.$$('#operatorSelect option')).length === 3);
        await page.selectOption('#operatorSelect', 'op.A');
        await page.selectOption('#operatorSelect', 'op.B');
        await waitFor('the railways of 乙鉄道', async () => (await page.$$('#railwaySelect option')).length === 2);
        await new Promise((r) => setTimeout(r, 2000));
        assert.deepEqual(await page.$$eval('#railwaySelect option', (o) => o.map((x) => x.value)), ['', 'rail.B']);
      } finally {
        await page.unroute('**/call/getODPTOperatorList');
        await page.unroute('**/call/getODPTRailwayList');
        await page.check('input[name=source][value=ekitan]');
      }
    });

    await step('the section chooser lists the main section once and names the line, also after a run', async () => {
      await page.selectOption('#lineSelect', 'L2');
      await waitFor('the sections of みなと線', async () => (await page.inputValue('#sectionSelect')) === 'L2');
      assert.deepEqual(await page.$$eval('#sectionSelect option', (o) => o.map((x) => [x.value, x.textContent])),
        [['L2', '大川～港'], ['S2', '大川～中町']]);
      await page.fill('#inputDate', '2024-04-15');
      await page.dispatchEvent('#inputDate', 'change');
      await page.selectOption('#sectionSelect', 'S2');
      await runToEnd();
      assert.equal(sent.at(-1)[1].lineName, 'みなと線 大川～中町');
      assert.equal(sent.at(-1)[1].lineId, 'S2');
      // A date without a timetable: a plain explanation above the program's own text.
      assert.equal(await page.textContent('#errorTitle'), 'ページが見つかりません (404)。');
      assert.match(await page.textContent('#errorText'), /404/);
      await page.click('#dismissError');
      await page.selectOption('#sectionSelect', 'L2');
      await runToEnd();
      assert.equal(sent.at(-1)[1].lineName, 'みなと線');
      await page.click('#dismissError');

      // After a reload the remembered line, section and date come back with their lists, and
      // they start a run as they are.
      await page.reload();
      await waitFor('the restored section', async () => (await page.inputValue('#sectionSelect')) === 'L2');
      assert.equal(await page.inputValue('#lineSelect'), 'L2');
      assert.equal(await page.inputValue('#inputDate'), '2024-04-15');
      assert.equal((await page.$$('#sectionSelect option')).length, 2);
      await runToEnd();
      assert.doesNotMatch(await page.textContent('#errorText'), /路線と区間を選んでください/);
      assert.equal(sent.at(-1)[1].lineName, 'みなと線');
      await page.click('#dismissError');
    });

    await step('an answer for a line no longer chosen is dropped', async () => {
      site.delays['/timetable/railway/line/L1'] = 1500;
      await page.evaluate(() => {
        window.seenSections = [];
        new MutationObserver(() => window.seenSections.push([document.getElementById('lineSelect').value,
          [...document.getElementById('sectionSelect').options].map((o) => o.textContent)]))
          .observe(document.getElementById('sectionSelect'), { childList: true });
      });
      const from = site.requests.length;
      await page.selectOption('#lineSelect', 'L1');
      await page.selectOption('#lineSelect', 'L2');
      // Both answers have come: テスト線's (late) first, then みなと線's.
      await waitFor('both line pages', () => site.requests.slice(from).includes('/timetable/railway/line/L2'), 20000);
      await waitFor('the sections of みなと線', async () => (await page.inputValue('#sectionSelect')) === 'L2', 20000);
      await new Promise((r) => setTimeout(r, 1000));
      const seen = await page.evaluate(() => window.seenSections);
      assert.ok(!seen.some(([line, texts]) => line === 'L2' && texts.includes('甲～乙')), JSON.stringify(seen));
      assert.deepEqual(await page.$$eval('#loopStation option', (o) => o.map((x) => x.textContent)), ['なし', '大川', '中町', '港']);
      delete site.delays['/timetable/railway/line/L1'];
    });

    await step('a list asked during a run keeps the pause and its own progress', async () => {
      await page.evaluate(() => {
        window.seenProgress = [];
        new MutationObserver(() => window.seenProgress.push(document.getElementById('progressText').textContent))
          .observe(document.getElementById('progressText'), { childList: true, characterData: true, subtree: true });
      });
      const from = site.log.length;
      site.held = /\/station\//;
      await page.click('#convert');
      await waitFor('the run to reach a station page', () => site.waiting.length > 0, 20000);
      assert.match(await page.textContent('#counts'), /駅 3/);
      assert.match(await page.textContent('#remaining'), /駅の時刻表を読み終えるまで/);
      await page.screenshot({ path: path.join(artifacts, 'running-1280x800.png') });
      await page.click('#loadLines');
      await new Promise((r) => setTimeout(r, 1500));
      site.release();
      await waitFor('the list', async () => (await page.textContent('#listProgress')) === '一覧の取得: 1 / 1', 20000);
      await waitFor('the run to end', () => page.isEnabled('#convert'), 20000);
      const times = site.log.slice(from).map((r) => r.at);
      assert.ok(times.length >= 3, JSON.stringify(site.log.slice(from)));
      for (let i = 1; i < times.length; i++) assert.ok(times[i] - times[i - 1] >= 950, 'requests ' + JSON.stringify(site.log.slice(from)));
      const progress = await page.evaluate(() => window.seenProgress);
      assert.ok(progress.every((t) => /^\d+ \/ \d+( \+列車)?$/.test(t) && !/^0 \/ 1$/.test(t)), JSON.stringify(progress));
      assert.ok(progress.includes('1 / 4 +列車'), JSON.stringify(progress));
      await page.click('#dismissError');
      // The line list asked for brings the chosen line's sections again.
      await waitFor('the sections again', async () => (await page.inputValue('#sectionSelect')) === 'L2', 20000);
    });

    await step('a whole site run: the trains to read and the run\'s length, then the summary and the file', async () => {
      await page.selectOption('#lineSelect', 'L3');
      await waitFor('the sections of さくら線', async () => (await page.inputValue('#sectionSelect')) === 'L3', 20000);
      const before = files();
      site.held = /\/train\?/;
      await page.click('#convert');
      await waitFor('the run to reach a train page', () => site.waiting.length > 0, 30000);
      // The station pages are read: the trains are known, and with them the whole run's length.
      await waitFor('the train count', async () => /^駅 4・列車 \d+ 本$/.test(await page.textContent('#counts')), 5000);
      const trains = Number(/列車 (\d+) 本/.exec(await page.textContent('#counts'))[1]);
      assert.ok(trains > 0);
      assert.match(await page.textContent('#remaining'), new RegExp('^残り: 約 .+ \\(列車 ' + trains + ' 本、全体で約 .+\\)$'));
      assert.equal(await page.textContent('#progressText'), '5 / ' + (5 + trains));
      await page.screenshot({ path: path.join(artifacts, 'trains-1280x800.png') });
      site.release();
      await waitFor('the result', () => page.isVisible('#doneBox'), 60000);
      // The page's view of the run is the program's stages, each with what it expected and read.
      const stages = await page.evaluate(() => window.kestrune.stages.stages);
      assert.deepEqual(stages, [
        { stage: 'siteLine', done: 1, total: 1 },
        { stage: 'siteStations', done: 4, total: 4 },
        { stage: 'siteTrains', done: trains, total: trains },
        { stage: 'siteDirections', done: 0, total: null },
        { stage: 'converting', done: 0, total: null },
        { stage: 'writing', done: 0, total: null },
      ]);
      // The trains the file holds: this line's trains whose type changes are split there.
      const summary = await page.textContent('#summary');
      assert.match(summary, /^駅 4・ダイヤ 1・種別 \d+・列車 \d+ 本 \(\d+改正: 下り \d+ 本、上り \d+ 本\)。種別が変わる駅などで列車を分けたため、元の列車より \d+ 本多くなっています$/);
      const [, all, down, up] = /列車 (\d+) 本 \(\d+改正: 下り (\d+) 本、上り (\d+) 本/.exec(summary).map(Number);
      assert.equal(all, down + up);
      assert.equal(fs.readFileSync(fromProgramPath((await page.textContent('#writtenPath')).trim()), 'utf8').split('\nRessya.\r').length - 1, all);
      const written = fromProgramPath((await page.textContent('#writtenPath')).trim());
      assert.match(path.basename(written), /^ekitanさくら線_\d+改正_20240415作成\.oud2$/);
      assert.deepEqual(files(), [...before, path.basename(written)].sort());
      await page.selectOption('#lineSelect', 'L2');
      await waitFor('the sections of みなと線', async () => (await page.inputValue('#sectionSelect')) === 'L2', 20000);
    });

    await step('中止 stops a run at its pause, writes nothing and frees the program', async () => {
      const before = files();
      await page.fill('#waitTime', '5');
      await page.click('#applyWait');
      await waitFor('the pause', async () => (await page.textContent('#waitInForce')) === '5');
      const from = site.requests.length;
      await page.click('#convert');
      await waitFor('the cancel button', () => page.isVisible('#cancel'));
      await page.click('#cancel');
      await waitFor('the run to stop', async () => (await page.textContent('#message')) === '中止しました。', 4000);
      assert.ok(await page.isEnabled('#convert'));
      assert.ok(await page.isHidden('#cancel'));
      assert.ok(await page.isHidden('#errorBox'));
      assert.equal(site.requests.length, from, 'no page was fetched');
      assert.deepEqual(files(), before);
      await page.fill('#waitTime', '1');
      await page.click('#applyWait');
      await waitFor('the pause', async () => (await page.textContent('#waitInForce')) === '1');
    });

    await step('a reload during a run finds the run, then its outcome', async () => {
      site.held = /\/station\//;
      await page.click('#convert');
      await waitFor('the run to reach a station page', () => site.waiting.length > 0, 20000);
      const dialogs = [];
      page.once('dialog', (d) => { dialogs.push(d.type()); d.accept(); });
      await page.reload();
      assert.deepEqual(dialogs, ['beforeunload']);
      await waitFor('the running state', () => page.isDisabled('#convert'));
      await waitFor('the progress so far', async () => (await page.textContent('#progressText')).startsWith('1 / 4'));
      assert.match(await page.textContent('#fetched'), /line\/L2$/);
      // What is being converted, and the line in its chooser while the line list waits for the run.
      assert.equal(await page.textContent('#runWhat'), '変換中: 駅探: みなと線 (2024-04-15) → OuDiaSecond');
      assert.ok(await page.isVisible('#runWhat'));
      assert.equal((await page.textContent('#lineSelect option:checked')).trim(), 'みなと線');
      // A tab that only watches the run closes without asking.
      const watcher = await context.newPage();
      const asked = [];
      watcher.on('dialog', (d) => { asked.push(d.type()); d.dismiss(); });
      await watcher.goto(address);
      await waitFor('the watcher to see the run', () => watcher.isDisabled('#convert'));
      await watcher.close({ runBeforeUnload: true });
      await new Promise((r) => setTimeout(r, 500));
      assert.deepEqual(asked, []);
      site.release();
      await waitFor('the outcome on the reloaded page', () => page.isVisible('#errorBox'), 20000);
      assert.equal(await page.textContent('#errorTitle'), 'ページが見つかりません (404)。');
      assert.ok(await page.isEnabled('#convert'));
      await page.click('#dismissError');
      // The reloaded page brings its remembered line back, with its lists, once the site answers again.
      await waitFor('the restored lists', async () => (await page.$$('#lineSelect option')).length === 4 &&
        (await page.inputValue('#sectionSelect')) === 'L2' && await page.isHidden('#listProgress'), 20000);
    });

    await step('a result without trains is a warning in words', async () => {
      const record = JSON.parse(fs.readFileSync(recordFile, 'utf8'));
      record.trains = {};
      record.types = {};
      await page.check('input[name=source][value=json]');
      await page.setInputFiles('#jsonFile', { name: 'empty.json', mimeType: 'application/json', buffer: Buffer.from(JSON.stringify(record)) });
      await waitFor('the file to be read', async () => (await page.textContent('#jsonInfo')).includes('empty.json'));
      await runToEnd();
      assert.ok(await page.isVisible('#doneBox'));
      assert.match(await page.getAttribute('#doneBox', 'class'), /warning/);
      assert.match(await page.textContent('#warnings'), /列車が 1 本もありません/);
      assert.match(await page.textContent('#summary'), /列車 0 本/);
      assert.equal(await page.textContent('#message'), '変換しました (警告あり)。');
      await page.screenshot({ path: path.join(artifacts, 'warning-1280x800.png') });
      await page.setViewportSize({ width: 800, height: 600 });
      await page.screenshot({ path: path.join(artifacts, 'warning-800x600.png') });
      await page.setViewportSize({ width: 1280, height: 800 });
      await page.check('input[name=source][value=ekitan]');
    });

    await step('common failures are explained in plain words above the program\'s text', async () => {
      const cases = [
        ['サービスエラー: HTTP Error 404: Not Found', 'ページが見つかりません (404)。'],
        ['サービスエラー: HTTP Error 403: Forbidden', 'アクセスを拒否されました (403)。'],
        ["通信エラー: Failed to connect to 127.0.0.1 port 9: Couldn't connect to server", '接続できませんでした。'],
        ['通信エラー: Timeout was reached', '接続できませんでした。'],
        ['サービスエラー: odpt.Railway:Nowhere.Line のデータが存在しません。', '路線が見つかりません。'],
        ['入力エラー: 正規表現 "(" が不正です (missing closing parenthesis)', '列車番号の置換の書き方に誤りがあります。'],
        ['入力エラー: 置換文字列が存在しないグループ \\2 を参照しています', '列車番号の置換の書き方に誤りがあります。'],
        ['入力エラー: jsonData: JSON として読めません: incomplete JSON', 'JSON ファイルを読めませんでした。'],
        ['入力エラー: sourceParams に lineId がありません', 'エラー'],
      ];
      for (const [text, title] of cases) {
        await page.evaluate((t) => window.kestrune.showError(t), text);
        assert.equal(await page.textContent('#errorTitle'), title, text);
        assert.equal(await page.textContent('#errorText'), text);
        assert.ok(await page.isVisible('#errorText'), 'the program\'s text stays visible: ' + text);
      }
      await page.click('#dismissError');
    });

    await step('a failed connection shows a countdown to the next try, and 中止 ends the wait', async () => {
      // The site stops answering: its port refuses connections.
      await new Promise((r) => { site.server.close(r); site.server.closeAllConnections(); });
      await page.click('#convert');
      await waitFor('the countdown', () => page.isVisible('#retry'), 20000).catch(async (e) => {
        throw new Error(e.message + ': ' + await page.evaluate(() => document.getElementById('status').innerText) +
          ' | source ' + await page.evaluate(() => document.querySelector('input[name=source]:checked').value) +
          ' | section ' + await page.inputValue('#sectionSelect'));
      });
      const first = await page.textContent('#retry');
      assert.match(first, /^接続できませんでした。あと (\d+ 分 )?\d+ 秒でもう一度試みます。$/);
      assert.match(await page.textContent('#message'), /^http:\/\/127\.0\.0\.1:\d+ に接続できません \(接続を拒否されたか、届きません\)。/);
      await new Promise((r) => setTimeout(r, 2100));
      const later = await page.textContent('#retry');
      const seconds = (t) => {
        const [, m, sec] = /あと (?:(\d+) 分 )?(\d+) 秒/.exec(t);
        return Number(m || 0) * 60 + Number(sec);
      };
      assert.ok(seconds(first) > 50 && seconds(first) <= 60, first);
      assert.ok(seconds(later) <= seconds(first) - 1, first + ' → ' + later);
      await page.screenshot({ path: path.join(artifacts, 'retry-1280x800.png') });
      await page.click('#cancel');
      await waitFor('the run to stop', async () => (await page.textContent('#message')) === '中止しました。', 4000);
      assert.ok(await page.isHidden('#retry'));
      await new Promise((r) => site.server.listen(site.port, '127.0.0.1', r));
    });

    await step('a list whose site cannot be reached shows its retry countdown, and its 中止 stops it', async () => {
      await new Promise((r) => { site.server.close(r); site.server.closeAllConnections(); });
      try {
        await page.fill('#areaCode', '99');
        await page.click('#loadLines');
        await waitFor('the list\'s countdown', () => page.isVisible('#listRetry'), 20000);
        assert.match(await page.textContent('#listRetry'), /^一覧の取得: 接続できませんでした。あと (\d+ 分 )?\d+ 秒でもう一度試みます。$/);
        assert.ok(await page.isVisible('#cancelList'));
        await page.screenshot({ path: path.join(artifacts, 'list-retry-1280x800.png') });
        await page.click('#cancelList');
        await waitFor('the list to stop', async () => (await page.textContent('#listRetry')) === '一覧の取得を中止しました。', 5000);
        // The list's answer (its failure) may come after the page heard of the stop.
        await waitFor('the list\'s 中止 to go', () => page.isHidden('#cancelList'), 5000);
        assert.ok(await page.isHidden('#errorBox'), 'a list stopped by the user is no error');
        assert.ok(await page.isDisabled('#lineSelect'));
      } finally {
        await new Promise((r) => site.server.listen(site.port, '127.0.0.1', r));
      }
    });

    await step('the time left counts the pages\' own cost apart from the pause and the retry waits', async () => {
      // [name, pause in force, fetch intervals (seconds; a retry pause before the fetch), pages left,
      //  seconds of a retry wait still to come, expected seconds left]
      const cases = [
        ['steady pages at 1 s', 1, [[1.2], [1.2], [1.2]], 33, 0, 33 * 1.2],
        ['a recovered retry of 60 s', 1, [[1.1], [61.1, 60], [1.1]], 33, 0, 33 * 1.1],
        ['during a retry wait of 101 s', 1, [[1], [1]], 10, 101, 101 + 10],
        ['the pause changed from 1 to 3 s', 3, [[1.5, 0, 1], [1.5, 0, 1], [3.5, 0, 3]], 20, 0, 20 * 3.5],
      ];
      const results = await page.evaluate((cases) => cases.map(([, pause, intervals, left, retryLeft]) => {
        const timer = new window.kestruneDesk.PageTimer();
        let now = 1e6;
        timer.reset(now);
        for (const [seconds, retry = 0, pauseThen = pause] of intervals) {
          if (retry) timer.retry(retry);
          now += seconds * 1000;
          timer.fetched(now, pauseThen);
        }
        return window.kestruneDesk.secondsLeft(timer, left, pause, retryLeft ? now + retryLeft * 1000 : 0, now);
      }), cases);
      cases.forEach(([name, , , , , expected], i) => assert.ok(Math.abs(results[i] - expected) < 0.5, name + ': ' + results[i]));
    });

    await step('a fetch after a failed try clears the failure from the status line; open data counts its requests', async () => {
      const shown = await page.evaluate(() => {
        const out = [];
        const s = window.kestrune.state;
        setRunning(true);
        s.mine = true;
        jsSetMessage("('(2) 駅時刻表生成中',){}");
        jsSetMessage("('cannot read web page, Reason: ', 'x に接続できません'){}");
        out.push(document.getElementById('message').textContent);
        jsSetFetched('http://site/station');
        out.push(document.getElementById('message').textContent);
        document.querySelector('input[name=source][value=ODPTchallenge]').checked = true;
        window.kestrune.stages.reset();
        for (let i = 1; i <= 3; i++) {
          applyProgress({ stage: 'odptRailway', done: i - 1, total: i, operation: 'getTrainData' });
          jsSetFetched('base Railway {}');
          applyProgress({ stage: 'odptRailway', done: i, total: i, operation: 'getTrainData' });
        }
        out.push(document.getElementById('progressText').textContent);
        out.push(document.getElementById('progress').hasAttribute('value'));
        document.querySelector('input[name=source][value=ekitan]').checked = true;
        s.mine = false;
        window.kestrune.stages.reset();
        setRunning(false);
        return out;
      });
      assert.deepEqual(shown, ['x に接続できません', '(2) 駅時刻表生成中', '3 件の問い合わせ', false]);
      await page.evaluate(() => { document.getElementById('message').textContent = '待機中'; });
    });

    await step('hints follow what failed', async () => {
      const notFound = 'サービスエラー: http://s/x を取得できません: HTTP 404 Not Found。そのアドレスのページはありません。';
      // [text, operation, title, a part of the help, what the help must not say]
      const cases = [
        [notFound, 'getEkitanLineList', 'ページが見つかりません (404)。', 'エリアコード', '日付'],
        [notFound, 'getEkitanSectionList', 'ページが見つかりません (404)。', '路線一覧を取り直して', '日付'],
        [notFound, 'getODPTOperatorList', 'ページが見つかりません (404)。', 'baseUrl', '日付'],
        [notFound, 'getTrainData', 'ページが見つかりません (404)。', '日付', 'エリアコード'],
        ['サービスエラー: odpt.Railway:Nowhere.Line のデータが存在しません。', 'getTrainData', '路線が見つかりません。', '路線の一覧', null],
        ['サービスエラー: odpt.RailDirection:Outbound のデータが存在しません。', 'getTrainData', '路線のデータの一部がありません。',
          'odpt.RailDirection:Outbound', '路線が見つかりません'],
        ['通信エラー: http://a.invalid:80 のホスト名が見つかりません。', 'getEkitanLineList', 'アドレスが正しくありません。', 'siteBaseUrl', null],
        ['サービスエラー: http://s/x を取得できません: HTTP 500 Internal Server Error。', 'getTrainData', 'サーバーの障害です (500)。', 'しばらく', null],
      ];
      await page.check('input[name=source][value=ekitan]');
      for (const [text, operation, title, help, never] of cases) {
        await page.evaluate(([t, o]) => window.kestrune.showError(t, o), [text, operation]);
        assert.equal(await page.textContent('#errorTitle'), title, text + ' / ' + operation);
        const shownHelp = await page.textContent('#errorHelp');
        assert.ok(shownHelp.includes(help), operation + ': ' + shownHelp);
        if (never) assert.ok(!shownHelp.includes(never), operation + ': ' + shownHelp);
      }
      await page.click('#dismissError');
    });

    await step('choices that cannot be used are not offered, and an earlier list does not stay', async () => {
      await page.check('input[name=source][value=ekitan]');
      await page.fill('#areaCode', '98');
      await page.click('#loadLines');
      await waitFor('the lines of area 98', async () => (await page.inputValue('#lineSelect')) !== '' ||
        (await page.$$('#lineSelect option')).length === 2);
      assert.deepEqual(await page.$$eval('#lineSelect option', (o) => o.map((x) => x.value)), ['', 'L4']);
      await page.selectOption('#lineSelect', 'L4');
      await waitFor('the sections of やま線', async () => (await page.inputValue('#sectionSelect')) === 'L4', 20000);
      assert.deepEqual(await page.$$eval('#sectionSelect option', (o) => o.map((x) => x.value)), ['L4']);
      // A failed area list leaves no line of the previous area to choose.
      await page.fill('#areaCode', '97');
      await page.click('#loadLines');
      await page.waitForSelector('#errorBox:not([hidden])', { timeout: 20000 });
      assert.equal(await page.textContent('#errorTitle'), 'ページが見つかりません (404)。');
      assert.ok(!(await page.textContent('#errorHelp')).includes('日付'));
      assert.deepEqual(await page.$$eval('#lineSelect option', (o) => o.map((x) => x.value)), ['']);
      assert.ok(await page.isDisabled('#lineSelect'));
      await page.click('#dismissError');
      // The operators of one endpoint are not offered for the other.
      await page.route('**/call/getODPTOperatorList', (route) => route.fulfill({
        status: 200, contentType: 'application/json', body: JSON.stringify([['op.A', '甲鉄道'], ['', '空の事業者']]) }));
      try {
        await page.check('input[name=source][value=ODPTchallenge]');
        await page.click('#loadOperators');
        await waitFor('the operators', async () => (await page.$$('#operatorSelect option')).length === 2);
        assert.deepEqual(await page.$$eval('#operatorSelect option', (o) => o.map((x) => x.value)), ['', 'op.A']);
        await page.check('input[name=source][value=ODPTcenter]');
        assert.deepEqual(await page.$$eval('#operatorSelect option', (o) => o.map((x) => x.value)), ['']);
        assert.ok(await page.isDisabled('#operatorSelect'));
      } finally {
        await page.unroute('**/call/getODPTOperatorList');
        await page.check('input[name=source][value=ekitan]');
      }
    });

    await step('an area code typed full-width is read as digits; one that cannot be right is not sent', async () => {
      const from = site.requests.length;
      await page.fill('#areaCode', 'abc');
      await page.click('#loadLines');
      await page.waitForSelector('#errorBox:not([hidden])');
      assert.match(await page.textContent('#errorText'), /^エリアコードは数字です/);
      assert.equal(site.requests.length, from, 'nothing was sent');
      await page.click('#dismissError');
      await page.fill('#areaCode', '９９');
      await page.press('#areaCode', 'Enter');
      await waitFor('the line list', async () => (await page.$$('#lineSelect option')).length === 4, 20000);
      assert.equal(await page.inputValue('#areaCode'), '99');
      assert.ok(site.requests.slice(from).includes('/timetable/railway/area/99'), JSON.stringify(site.requests.slice(from)));
      await page.selectOption('#lineSelect', 'L2');
      await waitFor('the sections of みなと線', async () => (await page.inputValue('#sectionSelect')) === 'L2', 20000);
    });

    await step('texts from the program are shown decoded', async () => {
      const cases = [
        ["('(1) 駅リスト生成中',){}", '(1) 駅リスト生成中'],
        ["('cannot read web page, Error code: ', 404){}", 'cannot read web page, Error code:  404'],
        ["(\"it's\",){}", "it's"],
        ["('say \\'hi\\' \"there\"',){}", 'say \'hi\' "there"'],
        ["(['入力エラー: 駅\\n'],){}", '入力エラー: 駅'],
        // A report given as a list of lines keeps its line breaks.
        ["(['駅の一覧:\\n', '  \"x\" の行\\n', '入力エラー: 駅\\n'],){}", '駅の一覧:\n  "x" の行\n入力エラー: 駅'],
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
      await page.screenshot({ path: path.join(artifacts, 'idle-800x600.png') });
      // The diagram fits its panel and scrolls inside it.
      await page.setInputFiles('#diagramFile', path.join(here, '..', 'fixtures', 'oudia', 'notes.oud'));
      await page.waitForSelector('#diagramScroll:not([hidden])');
      const diagramBox = await page.locator('#diagramScroll').boundingBox();
      assert.ok(diagramBox && diagramBox.x >= 0 && diagramBox.x + diagramBox.width <= 800 && diagramBox.height <= 600,
        JSON.stringify(diagramBox));
      assert.equal(await page.evaluate(() => getComputedStyle(document.getElementById('diagramScroll')).overflowY), 'auto');
      await page.locator('#diagram').scrollIntoViewIfNeeded();
      await page.screenshot({ path: path.join(artifacts, 'diagram-800x600.png') });
      await page.evaluate(() => window.scrollTo(0, 0));
      // During a run the status and the buttons stay in view without scrolling.
      await waitFor('the restored section', async () => (await page.inputValue('#sectionSelect')) === 'L2');
      site.held = /\/station\//;
      await page.evaluate(() => window.scrollTo(0, 0));
      await page.click('#convert');
      await waitFor('the run to reach a station page', () => site.waiting.length > 0, 20000);
      for (const id of ['#convert', '#cancel', '#message', '#progress']) {
        const box = await page.locator(id).boundingBox();
        assert.ok(box && box.y >= 0 && box.y + box.height <= 600, id + ' ' + JSON.stringify(box));
      }
      // The status leaves most of the window to the choices.
      const status = await page.locator('#status').boundingBox();
      assert.ok(status.height <= 600 * 0.4, 'status box ' + JSON.stringify(status));
      await page.screenshot({ path: path.join(artifacts, 'running-800x600.png') });
      site.release();
      await waitFor('the run to end', () => page.isEnabled('#convert'), 20000);
      await page.screenshot({ path: path.join(artifacts, 'error-800x600.png') });
      await page.click('#dismissError');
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
  const failed = results.filter(([, ok]) => !ok).length;
  console.log((results.length - failed) + ' passed, ' + failed + ' failed');
  process.exit(failed ? 1 : 0);  // nothing of the run may keep the process waiting
}, (e) => {
  if (!results.some(([, ok]) => !ok)) console.log('FAIL ' + (e && e.stack ? e.stack : e));
  const passed = results.filter(([, ok]) => ok).length;
  console.log(passed + ' passed, ' + (results.length - passed || 1) + ' failed');
  process.exit(1);
});
