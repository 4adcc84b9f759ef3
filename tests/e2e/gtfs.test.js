'use strict';
// Browser test of the GTFS feed's panel: a .zip chosen through the file input is sent to the
// program, which keeps it under a name of its own in the session's folder; the feed's lines and
// dates fill the panel; the line is converted on two dates, the written file's diagram is drawn,
// and the session's folder goes when the page closes.
//
// Usage: node gtfs.test.js PROGRAM

process.env.PLAYWRIGHT_SKIP_BROWSER_DOWNLOAD = '1';

const assert = require('node:assert/strict');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const zlib = require('node:zlib');
const { chromium } = require('playwright-core');
const { before, after, test } = require('node:test');
const { waitFor, startProgram } = require('./support');

const program = process.argv[2];
const feedFolder = path.join(__dirname, '..', 'fixtures', 'gtfs', 'basic');

// A zip of the folder's files, stored (the program's reader takes any zip).
function zipOf(folder) {
  const local = [];
  const central = [];
  let offset = 0;
  for (const name of fs.readdirSync(folder).sort()) {
    const data = fs.readFileSync(path.join(folder, name));
    const nameBytes = Buffer.from(name, 'utf8');
    const crc = zlib.crc32(data);
    const head = Buffer.alloc(30);
    head.writeUInt32LE(0x04034b50, 0);
    head.writeUInt16LE(20, 4);
    head.writeUInt16LE(0x0800, 6);  // UTF-8 names
    head.writeUInt32LE(crc, 14);
    head.writeUInt32LE(data.length, 18);
    head.writeUInt32LE(data.length, 22);
    head.writeUInt16LE(nameBytes.length, 26);
    local.push(head, nameBytes, data);
    const entry = Buffer.alloc(46);
    entry.writeUInt32LE(0x02014b50, 0);
    entry.writeUInt16LE(20, 4);
    entry.writeUInt16LE(20, 6);
    entry.writeUInt16LE(0x0800, 8);
    entry.writeUInt32LE(crc, 16);
    entry.writeUInt32LE(data.length, 20);
    entry.writeUInt32LE(data.length, 24);
    entry.writeUInt16LE(nameBytes.length, 28);
    entry.writeUInt32LE(offset, 42);
    central.push(entry, nameBytes);
    offset += head.length + nameBytes.length + data.length;
  }
  const directory = Buffer.concat(central);
  const end = Buffer.alloc(22);
  end.writeUInt32LE(0x06054b50, 0);
  end.writeUInt16LE(central.length / 2, 8);
  end.writeUInt16LE(central.length / 2, 10);
  end.writeUInt32LE(directory.length, 12);
  end.writeUInt32LE(offset, 16);
  return Buffer.concat([...local, directory, end]);
}

let child, browser, tokenAddress, work, port, exited, earlier;

before(async () => {
  work = fs.mkdtempSync(path.join(os.tmpdir(), 'kestrune-e2e-gtfs-'));
  fs.mkdirSync(path.join(work, 'out'));
  ({ child, exited, port, tokenAddress } = await startProgram(program, work, path.join(work, 'out')));
  browser = await chromium.launch({ executablePath: '/usr/bin/chromium', args: ['--headless', '--no-sandbox', '--disable-gpu'] });
});

after(async () => {
  if (browser) await browser.close();
  if (child && child.exitCode === null) {
    child.kill();
    await exited;
  }
  if (work) fs.rmSync(work, { recursive: true, force: true });
});

test('a feed past the size setting is not sent, and the page says why', async () => {
  const uploads = path.join(work, 'run', 'kestrune', 'uploads-' + port);
  const context = await browser.newContext({ viewport: { width: 1280, height: 800 }, locale: 'ja-JP' });
  const page = await context.newPage();
  const errors = [];
  page.on('pageerror', (e) => errors.push(String(e)));
  const sent = [];
  page.on('request', (r) => { if (r.url().includes('/upload/')) sent.push(r.url()); });
  await page.goto(tokenAddress);
  await waitFor('the sources', () => page.isVisible('input[name=source][value=gtfs]'));
  await page.evaluate(() => window.kestrune.call('saveSettings', { uploadMebibytes: 0.001 }));
  await page.check('input[name=source][value=gtfs]');
  await page.setInputFiles('#gtfsFile', { name: 'feed.zip', mimeType: 'application/zip', buffer: zipOf(feedFolder) });
  await waitFor('the refusal', () => page.isVisible('#errorBox'));
  assert.match(await page.textContent('#errorText'), /ファイルが大きすぎます \(0\.001 MiB まで/);
  assert.deepEqual(sent, []);
  assert.ok(!fs.existsSync(uploads) || fs.readdirSync(uploads).length === 0);
  await page.evaluate(() => window.kestrune.call('saveSettings', { uploadMebibytes: null }));
  assert.deepEqual(errors, []);
  earlier = context;  // left open: the program ends with its last page
});

test('a feed chosen through the file input is sent, listed and converted, and its folder goes with the page', async () => {
  const uploads = path.join(work, 'run', 'kestrune', 'uploads-' + port);
  const context = await browser.newContext({ viewport: { width: 1280, height: 800 }, locale: 'ja-JP' });
  const page = await context.newPage();
  const errors = [];
  page.on('pageerror', (e) => errors.push(String(e)));
  await page.goto(tokenAddress);
  await waitFor('the sources', () => page.isVisible('input[name=source][value=gtfs]'));
  await page.check('input[name=source][value=gtfs]');
  assert.ok(await page.isVisible('#gtfsBox'));

  await page.setInputFiles('#gtfsFile', { name: '../feed.zip', mimeType: 'application/zip', buffer: zipOf(feedFolder) });
  await waitFor('the lines', () => page.isEnabled('#gtfsLine'));
  assert.deepEqual(await page.$$eval('#gtfsLine option', (o) => o.map((x) => [x.value, x.textContent])),
    [['L1', '中央線 (4 便)'], ['R3', '港線 (1 便)']]);
  assert.equal(await page.textContent('#gtfsRange'), 'フィードの日付: 2024-04-01 〜 2024-06-30');
  assert.equal(await page.getAttribute('#gtfsDate', 'min'), '2024-04-01');
  assert.equal(await page.getAttribute('#gtfsDate', 'max'), '2024-06-30');
  assert.match(await page.textContent('#gtfsInfo'), /GTFS: テスト交通株式会社/);
  // The file is the program's, under a name of its choosing.
  const kept = fs.readdirSync(uploads);
  assert.equal(kept.length, 1);
  assert.match(kept[0], /^[0-9a-f]{32}\.zip$/);
  assert.ok(!fs.existsSync(path.join(work, 'run', 'kestrune', 'feed.zip')));

  await page.fill('#gtfsDate', '2024-04-15');
  await page.click('#gtfsAddDate');
  await page.fill('#gtfsDate', '2024-04-20');
  await page.click('#gtfsAddDate');
  assert.equal(await page.locator('#gtfsDates li').count(), 2);
  await page.check('input[name=output][value=OuDiaSecond]');
  // Every text the run's message line shows, in order.
  await page.evaluate(() => {
    window.shownMessages = [];
    new MutationObserver(() => window.shownMessages.push(document.getElementById('message').textContent))
      .observe(document.getElementById('message'), { childList: true, characterData: true, subtree: true });
  });
  await page.click('#convert');
  await waitFor('the written file', () => page.isVisible('#doneBox'));
  const shown = await page.evaluate(() => window.shownMessages);
  const reading = shown.findIndex((t) => t.includes('フィード読み込み中'));
  const found = shown.findIndex((t) => /路線「中央線」: 列車 \d+ 本、停車 \d+ 件/.test(t));
  assert.ok(reading >= 0 && found > reading, JSON.stringify(shown));
  const written = (await page.textContent('#writtenPath')).trim();
  const text = fs.readFileSync(written, 'utf8');
  assert.match(text, /GTFS: テスト交通株式会社/);
  assert.equal((text.match(/^Dia\.\r?$/gm) || []).length, 2);
  await waitFor('the diagram', () => page.evaluate(() => !!document.querySelector('#diagramHost svg.diagram polyline.train')));
  assert.deepEqual(errors, []);

  await earlier.close();
  await context.close();
  await exited;  // the last page went: the program ends
  assert.ok(!fs.existsSync(uploads));
});
