'use strict';
// Browser test of the 「設定」 panel and of where files go: the program starts with no settings
// file and no --dir, with its user folders (XDG_CONFIG_HOME, XDG_DOCUMENTS_DIR, XDG_CACHE_HOME)
// in a fresh folder. A consumer key entered on the panel is saved, used by the next open-data
// list (a small fake service started here checks it), and found in no response of the session
// (every response body and every event the page received is recorded), in none of the
// program's output and in no file but the settings file. A record converted on the page goes to
// the documents folder (the program's own folder is a build tree) and shows in the list of files;
// a settings file that cannot be read is announced on the page and kept beside when saving.
//
// Usage: node settings.test.js PROGRAM

process.env.PLAYWRIGHT_SKIP_BROWSER_DOWNLOAD = '1';

const assert = require('node:assert/strict');
const { spawn } = require('node:child_process');
const fs = require('node:fs');
const http = require('node:http');
const os = require('node:os');
const path = require('node:path');
const { chromium } = require('playwright-core');
const { freePort, waitFor } = require('./support');

const here = __dirname;
const artifacts = path.join(here, 'artifacts');
const program = process.argv[2];
const KEY = '5e7a1c0d9b3f42e6a8c1d0f7b2e94a3c6d5f8e1a0b9c7d2e4f6a8b0c1d3e5f70';
const operators = JSON.parse(fs.readFileSync(path.join(here, '..', 'fixtures', 'odpt', 'service.json'), 'utf8')).Operator;

// Railways of the first operator, in the service's order (not by name).
const RAILWAYS = ['山手線', '京浜東北線', 'あおば線', '中央線', '埼京線'];
const railways = RAILWAYS.map((title, i) => ({
  'owl:sameAs': 'odpt.Railway:TestRail.R' + i, 'odpt:operator': 'odpt.Operator:TestRail', 'odpt:railwayTitle': { ja: title },
}));
// A line page of the timetable site, for a line code typed directly.
const station = (name, code) => '<dl><dt><a href="/s/' + code + '">' + name + '駅</a></dt><dd><ul><li>' +
  '<a href="/timetable/railway/station/' + code + '">時刻表</a></li></ul></dd></dl>';
const LINE_PAGE = '<html><body><div class="link-wrap">' + station('大川', 'o') + station('港', 'm') + '</div></body></html>';

// The open-data service (the operator list and the railways of the first operator for the right
// key, 401 for any other) and the line page L9 of the timetable site.
function startService() {
  const service = { requests: [] };
  service.server = http.createServer((req, res) => {
    const u = new URL(req.url, 'http://service');
    service.requests.push(u);
    if (u.pathname === '/timetable/railway/line/L9') {
      res.writeHead(200, { 'Content-Type': 'text/html; charset=utf-8' });
      res.end(LINE_PAGE);
      return;
    }
    const key = u.searchParams.get('acl:consumerKey') === KEY;
    const answer = !key ? null : u.pathname === '/api/v4/odpt:Operator' ? operators
      : u.pathname === '/api/v4/odpt:Railway' ? railways.filter((r) => r['odpt:operator'] === u.searchParams.get('odpt:operator'))
        : null;
    res.writeHead(answer ? 200 : 401, { 'Content-Type': 'application/json' });
    res.end(answer ? JSON.stringify(answer) : '{"title":"Unauthorized"}');
  });
  return new Promise((resolve) => service.server.listen(0, '127.0.0.1', () => {
    service.port = service.server.address().port;
    resolve(service);
  }));
}

const results = [];
async function step(name, body) {
  try {
    await body();
    results.push(true);
    console.log('ok   ' + name);
  } catch (e) {
    results.push(false);
    console.log('FAIL ' + name + '\n     ' + (e && e.stack ? e.stack : e));
    throw e;
  }
}

// Every file under `folder`, with its path.
function allFiles(folder) {
  const out = [];
  for (const entry of fs.readdirSync(folder, { withFileTypes: true })) {
    const p = path.join(folder, entry.name);
    if (entry.isDirectory()) out.push(...allFiles(p));
    else if (entry.isFile()) out.push(p);
  }
  return out;
}

async function main() {
  fs.mkdirSync(artifacts, { recursive: true });
  const work = fs.mkdtempSync(path.join(os.tmpdir(), 'kestrune-e2e-settings-'));
  const profile = fs.mkdtempSync(path.join(os.tmpdir(), 'kestrune-e2e-profile-'));
  const config = path.join(work, 'config'), documents = path.join(work, 'documents');
  fs.mkdirSync(documents);
  const settingsFile = path.join(config, 'kestrune', 'settings.json');
  assert.ok(!fs.existsSync(path.join(path.dirname(program), 'settings.json')), 'a settings.json beside the program would be read first');
  const service = await startService();
  const port = await freePort();
  const env = { ...process.env, XDG_CONFIG_HOME: config, XDG_DOCUMENTS_DIR: documents, XDG_CACHE_HOME: path.join(work, 'cache'),
    XDG_RUNTIME_DIR: path.join(work, 'run') };
  fs.mkdirSync(env.XDG_RUNTIME_DIR, { mode: 0o700 });
  delete env.KESTRUNE_SETTINGS;
  const child = spawn(program, ['--no-browser', '--port', String(port)], { env, stdio: ['ignore', 'pipe', 'pipe'] });
  let output = '';
  let exit = null;
  child.stdout.on('data', (d) => { output += d; });
  child.stderr.on('data', (d) => { output += d; });
  const exited = new Promise((resolve) => child.on('exit', (code, signal) => { exit = { code, signal }; resolve(exit); }));
  const address = 'http://127.0.0.1:' + port + '/main.html';
  // The printed address carries the token that the page trades for its cookie.
  const printed = new RegExp('Kestrune: (' + address.replace(/[.?]/g, '\\$&') + '\\?token=[A-Za-z0-9_-]+)\\n');
  await waitFor('the page', () => printed.test(output) || exit);
  assert.equal(exit, null, output);
  const tokenAddress = printed.exec(output)[1];

  const context = await chromium.launchPersistentContext(profile, {
    executablePath: '/usr/bin/chromium',
    args: ['--headless', '--no-sandbox', '--disable-gpu', '--no-first-run', '--disable-background-networking',
      '--disable-component-update', '--disable-sync'],
    viewport: { width: 1280, height: 800 },
    locale: 'ja-JP',
  });
  // Every answer the page gets: the bodies of its requests, and each event of its event stream.
  const bodies = [];
  context.on('response', async (r) => {
    if (r.url().endsWith('/events')) return;
    try { bodies.push(r.url() + '\n' + await r.text()); } catch (e) { /* a body the browser dropped */ }
  });
  await context.addInitScript(() => {
    window.seenEvents = [];
    const Original = window.EventSource;
    window.EventSource = class extends Original {
      addEventListener(type, listener, options) {
        super.addEventListener(type, (e) => { window.seenEvents.push(type + ' ' + e.data); listener(e); }, options);
      }
    };
  });
  const page = context.pages()[0] || await context.newPage();
  const pageErrors = [];
  page.on('pageerror', (e) => pageErrors.push(String(e)));
  const events = [];
  try {
    await page.goto(tokenAddress);
    await waitFor('the version', async () => (await page.textContent('#version')) !== '');

    await step('the panel edits the user\'s settings file and shows where files go', async () => {
      await page.click('#openSettings');
      await waitFor('the file name', async () => (await page.textContent('#settingsFile')) === settingsFile);
      assert.equal(await page.textContent('#keyState_ODPTcenter'), '未設定');
      assert.ok(await page.isVisible('#setKey_ODPTcenter'));
      // The program's folder is a build tree: files go to the documents folder instead.
      assert.equal(await page.textContent('#outputFolderInForce'), '今の出力先: ' + path.join(documents, 'Kestrune'));
      await page.screenshot({ path: path.join(artifacts, 'settings-empty-1280x800.png') });
    });

    await step('a key of the wrong form is refused before it is saved', async () => {
      await page.fill('#setKey_ODPTcenter', KEY.toUpperCase());
      await page.click('#saveSettings');
      await waitFor('the refusal', () => page.isVisible('#settingsError'));
      assert.match(await page.textContent('#settingsError'), /64 文字の小文字 16 進数/);
      // The program refuses it as well, when a page sends it all the same.
      const answer = await page.evaluate(async (key) => {
        const r = await fetch('/call/saveSettings', { method: 'POST', headers: { 'Content-Type': 'application/json' },
          body: JSON.stringify([{ endpoints: { ODPTcenter: { consumerKey: key } } }]) });
        return { status: r.status, text: await r.text() };
      }, KEY.toUpperCase());
      assert.notEqual(answer.status, 200);
      assert.match(answer.text, /endpoints\.ODPTcenter\.consumerKey は 64 文字の小文字 16 進数/);
      assert.ok(!answer.text.includes(KEY.toUpperCase()));
      assert.ok(!fs.existsSync(settingsFile));
    });

    await step('an address that cannot be right is refused with the setting\'s name', async () => {
      await page.fill('#setKey_ODPTcenter', '');
      await page.fill('#setBase_ODPTcenter', 'http://open-data.example/api/v4/');
      await page.click('#saveSettings');
      await waitFor('the refusal', async () => /endpoints\.ODPTcenter\.baseUrl/.test(await page.textContent('#settingsError')));
      assert.ok(!fs.existsSync(settingsFile));
    });

    await step('a key entered on the panel is saved and shown only as 設定済み', async () => {
      await page.fill('#setBase_ODPTcenter', 'http://127.0.0.1:' + service.port + '/api/v4/');
      await page.fill('#setInfoPageUrl', 'http://127.0.0.1:' + service.port + '/about');
      await page.fill('#setSiteBaseUrl', 'http://127.0.0.1:' + service.port);
      await page.fill('#setKey_ODPTcenter', KEY);
      await page.click('#saveSettings');
      await waitFor('the save', async () => (await page.textContent('#settingsSaved')).startsWith('保存しました'));
      assert.equal(await page.textContent('#keyState_ODPTcenter'), '設定済み');
      assert.ok(await page.isHidden('#setKey_ODPTcenter'));
      assert.equal(await page.inputValue('#setKey_ODPTcenter'), '');
      assert.ok(await page.isVisible('#replaceKey_ODPTcenter'));
      assert.equal(fs.statSync(settingsFile).mode & 0o777, 0o600);
      assert.ok(fs.readFileSync(settingsFile, 'utf8').includes(KEY));
      await page.screenshot({ path: path.join(artifacts, 'settings-1280x800.png') });
      await page.setViewportSize({ width: 800, height: 600 });
      await page.screenshot({ path: path.join(artifacts, 'settings-800x600.png') });
      const box = await page.locator('#settingsPanel').boundingBox();
      assert.ok(box.x >= 0 && box.x + box.width <= 800, 'panel ' + JSON.stringify(box));
      await page.setViewportSize({ width: 1280, height: 800 });
      await page.click('#closeSettings');
    });

    await step('the connection test of an endpoint uses the saved key', async () => {
      await page.click('#openSettings');
      await page.click('#testEndpoint_ODPTcenter');
      await waitFor('the answer', async () => (await page.textContent('#testResult_ODPTcenter')) === '接続できました (事業者 2 件)。');
      await page.click('#testEndpoint_ODPTchallenge');
      await waitFor('the refusal', async () => /接続できませんでした: .*endpoints\.ODPTchallenge/.test(await page.textContent('#testResult_ODPTchallenge')));
      await page.click('#closeSettings');
      await page.click('#dismissError');  // the failed list is shown on the page as well
    });

    await step('the next open-data list uses the key', async () => {
      await page.check('input[name=source][value=ODPTcenter]');
      await page.click('#loadOperators');
      await waitFor('the operators', async () => (await page.$$('#operatorSelect option')).length === 3);
      assert.ok(service.requests.some((u) => u.searchParams.get('acl:consumerKey') === KEY));
    });

    await step('a long list is filtered by its search box and sorted by name on request', async () => {
      await page.selectOption('#operatorSelect', 'odpt.Operator:TestRail');
      await waitFor('the railways', async () => (await page.$$('#railwaySelect option')).length === RAILWAYS.length + 1);
      const shown = () => page.$$eval('#railwaySelect option', (os) => os.filter((o) => o.value && !o.hidden).map((o) => o.textContent));
      assert.deepEqual(await shown(), RAILWAYS);  // the service's order
      await page.fill('#railwaySelectFilter', 'とうほく');  // the reading does not match; the text does
      assert.deepEqual(await shown(), []);
      await page.fill('#railwaySelectFilter', '東北');
      assert.deepEqual(await shown(), ['京浜東北線']);
      assert.equal(await page.textContent('#railwaySelectCount'), '1 / 5 件');
      await page.press('#railwaySelectFilter', 'Enter');  // picks the one shown
      assert.equal(await page.inputValue('#railwaySelect'), 'odpt.Railway:TestRail.R1');
      await page.fill('#railwaySelectFilter', '');
      await page.selectOption('#railwaySelectOrder', 'name');
      const byName = await page.evaluate((titles) => [...titles].sort(new Intl.Collator('ja', { numeric: true }).compare), RAILWAYS);
      assert.notDeepEqual(byName, RAILWAYS);
      assert.deepEqual(await shown(), byName);
      assert.equal(await page.inputValue('#railwaySelect'), 'odpt.Railway:TestRail.R1');  // the choice stays
      await page.selectOption('#railwaySelectOrder', 'service');
      assert.deepEqual(await shown(), RAILWAYS);
    });

    await step('a line code typed directly (full-width digits too) is used as a listed line', async () => {
      await page.check('input[name=source][value=ekitan]');
      await page.fill('#lineCodeInput', 'Ｌ９');
      await page.press('#lineCodeInput', 'Enter');
      await waitFor('the sections', async () => (await page.inputValue('#sectionSelect')) === 'L9');
      assert.equal(await page.inputValue('#lineSelect'), 'L9');
      assert.equal(await page.$eval('#lineSelect', (s) => s.options[s.selectedIndex].textContent), '大川～港');
      assert.ok(service.requests.some((u) => u.pathname === '/timetable/railway/line/L9'));
      await page.fill('#lineCodeInput', '../x');
      await page.click('#useLineCode');
      await waitFor('the refusal', () => page.isVisible('#errorBox'));
      assert.match(await page.textContent('#errorText'), /路線コードは半角の英数字です/);
      await page.click('#dismissError');
    });

    await step('OuDia output with the option names each character it replaced', async () => {
      const record = fs.readFileSync(path.join(here, 'record.json'), 'utf8').replace('"乙"', '"髙田①"');
      await page.check('input[name=source][value=json]');
      await page.setInputFiles('#jsonFile', { name: 'takada.json', mimeType: 'application/json', buffer: Buffer.from(record) });
      await waitFor('the file to be read', async () => (await page.textContent('#jsonInfo')).includes('takada.json'));
      await page.check('input[name=output][value=OuDia]');
      await page.check('#replaceUnencodable');
      await page.click('#convert');
      await page.waitForSelector('#doneBox:not([hidden])', { timeout: 20000 });
      assert.match(await page.textContent('#notes'), /髙 → 高 \(1 か所\)、① → \(1\) \(1 か所\)/);
      await page.uncheck('#replaceUnencodable');
      await page.check('input[name=output][value=OuDiaSecond]');
      await waitFor('the list', async () => (await page.$$('#writtenFileList li')).length === 1);
    });

    await step('a converted record goes to the documents folder and into the list of files', async () => {
      await page.check('input[name=source][value=json]');
      await page.setInputFiles('#jsonFile', path.join(here, 'record.json'));
      await waitFor('the file to be read', async () => (await page.textContent('#jsonInfo')).includes('record.json'));
      await page.click('#convert');
      await page.waitForSelector('#doneBox:not([hidden])', { timeout: 20000 });
      const written = (await page.textContent('#writtenPath')).trim();
      assert.equal(path.dirname(written), path.join(documents, 'Kestrune'));
      await waitFor('the list', async () => (await page.$$('#writtenFileList li')).length === 2);
      const item = page.locator('#writtenFileList li').first();  // the latest first
      assert.equal(await item.locator('.fileName').textContent(), path.basename(written));
      assert.deepEqual(await item.locator('button').allTextContents(), ['開く', 'フォルダーを開く']);
      // Files are named by their number in the list, never by a path.
      const refused = await page.evaluate(async () => (await fetch('/call/openWrittenFile', {
        method: 'POST', headers: { 'Content-Type': 'application/json' }, body: '["/etc/passwd"]' })).status);
      assert.notEqual(refused, 200);
      const unknown = await page.evaluate(async () => (await fetch('/call/openWrittenFolder', {
        method: 'POST', headers: { 'Content-Type': 'application/json' }, body: '[7]' })).text());
      assert.match(unknown, /書き出したものではありません/);
    });

    await step('a folder that takes no file: the error offers the output folder on the panel', async () => {
      // A folder without write permission, or /sys, which even root cannot write into.
      const locked = path.join(work, 'locked');
      fs.mkdirSync(locked, { mode: 0o555 });
      let folder = locked;
      try { fs.writeFileSync(path.join(locked, 'probe'), ''); fs.rmSync(path.join(locked, 'probe')); folder = '/sys'; } catch (e) { /* refused */ }
      await page.click('#openSettings');
      await page.fill('#setOutputFolder', folder);
      await page.click('#saveSettings');
      await waitFor('the save', async () => (await page.textContent('#settingsSaved')).startsWith('保存しました'));
      assert.equal(await page.textContent('#outputFolderInForce'), '今の出力先: ' + folder);
      await page.click('#closeSettings');
      await page.click('#convert');
      await page.waitForSelector('#errorBox:not([hidden])', { timeout: 20000 });
      assert.match(await page.textContent('#errorText'), new RegExp('出力先フォルダー ' + folder + ' には書き込めません'));
      await page.click('#setOutputFromError');
      await waitFor('the panel', () => page.isVisible('#settingsPanel'));
      assert.ok(await page.evaluate(() => document.activeElement.id === 'setOutputFolder'));
      await page.fill('#setOutputFolder', '');
      await page.click('#saveSettings');
      await waitFor('the save', async () => (await page.textContent('#outputFolderInForce')) === '今の出力先: ' + path.join(documents, 'Kestrune'));
      await page.click('#closeSettings');
      await page.click('#dismissError');
      fs.chmodSync(locked, 0o755);
    });

    await step('a settings file that cannot be read is announced on the page and kept beside when saving', async () => {
      events.push(...await page.evaluate(() => window.seenEvents));  // a reload starts the page's record afresh
      fs.writeFileSync(settingsFile, '{"siteBaseUrl": oops');
      await page.reload();
      await waitFor('the notice', () => page.isVisible('#settingsNotice'));
      assert.match(await page.textContent('#settingsNotice'), /JSON/);
      await page.click('#settingsNotice button');
      await waitFor('the panel', () => page.isVisible('#settingsPanel'));
      assert.match(await page.textContent('#settingsFileProblem'), /\.broken-/);
      await page.fill('#setSiteBaseUrl', 'http://127.0.0.1:' + service.port);
      await page.click('#saveSettings');
      await waitFor('the save', async () => /として残しました/.test(await page.textContent('#settingsSaved')));
      const kept = fs.readdirSync(path.dirname(settingsFile)).filter((n) => n.startsWith('settings.json.broken-'));
      assert.equal(kept.length, 1);
      assert.equal(fs.readFileSync(path.join(path.dirname(settingsFile), kept[0]), 'utf8'), '{"siteBaseUrl": oops');
      assert.ok(await page.isHidden('#settingsNotice'));
      await page.click('#closeSettings');
    });

    await step('the page raised no script errors', async () => { assert.deepEqual(pageErrors, []); });
    events.push(...await page.evaluate(() => window.seenEvents));
  } finally {
    await context.close().catch(() => {});
    await Promise.race([exited, new Promise((r) => setTimeout(r, 20000))]);
    if (exit === null) child.kill('SIGKILL');
    service.server.close();
  }

  await step('the key appears in no response, event, output or file but the settings file', async () => {
    assert.ok(bodies.length > 10, 'responses recorded: ' + bodies.length);
    assert.ok(bodies.some((b) => b.includes('設定済み') || b.includes('"keySet":true')));
    assert.ok(events.length > 0, 'no event was recorded');
    for (const text of [...bodies, ...events, output]) assert.ok(!text.includes(KEY), 'the key in: ' + text.slice(0, 200));
    const files = allFiles(work);
    assert.ok(files.includes(settingsFile));
    for (const file of files)
      if (file !== settingsFile) assert.ok(!fs.readFileSync(file).includes(KEY), 'the key in ' + file);
    assert.deepEqual(exit, { code: 0, signal: null }, output);
    console.log('     read: ' + bodies.length + ' response bodies, ' + events.length + ' events, ' + output.length +
      ' bytes of output, ' + files.length + ' files');
  });
  fs.rmSync(work, { recursive: true, force: true });
  fs.rmSync(profile, { recursive: true, force: true });
}

main().then(() => process.exit(results.every(Boolean) ? 0 : 1), (e) => {
  if (results.every(Boolean)) console.log('FAIL ' + (e && e.stack ? e.stack : e));
  process.exit(1);
});
