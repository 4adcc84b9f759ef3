'use strict';
// Browser test of the page's source list and of how its scripts are served: the sources on the
// page are the program's table (getSources, answered here with tables of other sources and
// orders), the settings panel's open-data endpoints are that table's, a page whose table does not
// come shows the failure and stays usable, and every script of the page is a module served as
// JavaScript under the server's headers.
//
// Usage: node sources.test.js PROGRAM

process.env.PLAYWRIGHT_SKIP_BROWSER_DOWNLOAD = '1';

const assert = require('node:assert/strict');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const { chromium } = require('playwright-core');
const { before, after, test } = require('node:test');
const { waitFor, startProgram } = require('./support');

const program = process.argv[2];
const webFolder = path.join(path.dirname(program), 'web');

let child, browser, tokenAddress, work;

before(async () => {
  work = fs.mkdtempSync(path.join(os.tmpdir(), 'kestrune-e2e-sources-'));
  ({ child, tokenAddress } = await startProgram(program, work, work));
  browser = await chromium.launch({ executablePath: '/usr/bin/chromium', args: ['--headless', '--no-sandbox', '--disable-gpu'] });
});

after(async () => {
  if (browser) await browser.close();
  if (child && child.exitCode === null) {
    child.kill();
    await new Promise((r) => child.on('exit', r));
  }
  if (work) fs.rmSync(work, { recursive: true, force: true });
});

// A fresh page whose getSources is answered with `table` (a list of rows, or a failure).
async function pageWith(table) {
  const context = await browser.newContext({ viewport: { width: 1280, height: 800 }, locale: 'ja-JP' });
  const page = await context.newPage();
  page.errors = [];
  page.on('pageerror', (e) => page.errors.push(String(e)));
  if (table) {
    await page.route('**/call/getSources', (route) => route.fulfill(table.failure
      ? { status: 500, contentType: 'application/json', body: JSON.stringify({ error: table.failure, reported: false }) }
      : { status: 200, contentType: 'application/json', body: JSON.stringify(table) }));
  }
  await page.goto(tokenAddress);
  await waitFor('the version', async () => (await page.textContent('#version')) !== '');
  return page;
}
const offered = (page) => page.$$eval('#sourceBox label', (labels) => labels.map((l) => {
  const radio = l.querySelector('input[name=source]');
  return [radio.value, l.textContent.trim(), radio.checked];
}));

test('the sources offered are the program\'s table, in its order, named as it names them', async () => {
  const page = await pageWith([
    ['ODPTcenter', '公共交通オープンデータセンター', 'odpt'],
    ['ekitan', '駅探', 'ekitan'],
    ['feed', '時刻表フィード', 'feed'],
    ['json', 'json', 'json'],
  ]);
  // The first source is chosen; the JSON record's choice is named by its panel, a source of
  // a family without a panel by the table.
  assert.deepEqual(await offered(page), [
    ['ODPTcenter', '公共交通オープンデータセンター', true],
    ['ekitan', '駅探', false],
    ['feed', '時刻表フィード', false],
    ['json', 'JSON ファイル', false],
  ]);
  assert.ok(await page.isVisible('#odptBox'));
  assert.ok(await page.isHidden('#ekitanBox'));
  assert.ok(await page.isHidden('#waitBox'), 'the site\'s pause belongs to the site');
  // The settings panel edits the endpoints of the table and no other.
  await page.click('#openSettings');
  await waitFor('the panel', () => page.isVisible('#settingsPanel'));
  assert.deepEqual(await page.$$eval('#settingsPanel .endpointBox legend', (l) => l.map((x) => x.textContent)),
    ['公共交通オープンデータセンター']);
  assert.equal(await page.$('#setKey_ODPTchallenge'), null);
  await page.click('#closeSettings');
  // A source of a family the page has no panel for is refused before anything is sent.
  const sent = [];
  page.on('request', (r) => { if (r.url().endsWith('/call/getTrainData')) sent.push(r); });
  await page.check('input[name=source][value=feed]');
  await page.click('#convert');
  await waitFor('the refusal', () => page.isVisible('#errorBox'));
  assert.equal(await page.textContent('#errorText'), '「時刻表フィード」からの変換は、このページではまだ選べません。');
  assert.deepEqual(sent, []);
  assert.deepEqual(page.errors, []);
  await page.context().close();
});

test('the program\'s own table: its sources, and each open-data endpoint on the settings panel', async () => {
  const page = await pageWith(null);
  assert.deepEqual(await offered(page), [
    ['ekitan', '駅探', true],
    ['ODPTchallenge', '公共交通オープンデータチャレンジ', false],
    ['ODPTcenter', '公共交通オープンデータセンター', false],
    ['gtfs', 'GTFS フィード', false],
    ['json', 'JSON ファイル', false],
  ]);
  await page.click('#openSettings');
  await waitFor('the panel', () => page.isVisible('#settingsPanel'));
  assert.deepEqual(await page.$$eval('#settingsPanel .endpointBox legend', (l) => l.map((x) => x.textContent)),
    ['公共交通オープンデータチャレンジ', '公共交通オープンデータセンター']);
  assert.deepEqual(page.errors, []);
  await page.context().close();
});

test('a table that does not come is shown as the failure, and the rest of the page works', async () => {
  const page = await pageWith({ failure: 'Kestrune に接続できません。' });
  await waitFor('the error', () => page.isVisible('#errorBox'));
  assert.equal(await page.textContent('#errorText'), 'Kestrune に接続できません。');
  assert.deepEqual(await offered(page), []);
  await page.click('#dismissError');
  await page.click('#convert');
  await waitFor('the refusal', async () => (await page.textContent('#errorText')) === '取得元を選んでください。');
  // The start goes on past the missing list: the pause in force comes, the diagram opens.
  await waitFor('the pause in force', async () => (await page.textContent('#waitInForce')) === '1');
  await page.setInputFiles('#diagramFile', path.join(__dirname, '..', 'fixtures', 'oudia', 'notes.oud'));
  await waitFor('the diagram', async () => (await page.textContent('#diagramTitle')).includes('早瀬川線'));
  assert.deepEqual(page.errors, []);
  await page.context().close();
});

test('every script of the page is a module, served as JavaScript under the server\'s headers', async () => {
  const context = await browser.newContext();
  const page = await context.newPage();
  const errors = [];
  page.on('pageerror', (e) => errors.push(String(e)));
  const scripts = [];
  page.on('response', (r) => { if (r.request().resourceType() === 'script') scripts.push(r); });
  await page.goto(tokenAddress);
  await waitFor('the version', async () => (await page.textContent('#version')) !== '');
  assert.deepEqual(await page.$$eval('script', (s) => s.map((e) => [e.type, e.getAttribute('src')])), [['module', 'main.js']]);
  // Each script file of the page folder is part of the page.
  const files = fs.readdirSync(webFolder).filter((n) => n.endsWith('.js')).sort();
  assert.deepEqual(scripts.map((r) => new URL(r.url()).pathname.slice(1)).sort(), files);
  for (const r of scripts) {
    const headers = r.headers();
    assert.equal(r.status(), 200, r.url());
    assert.match(headers['content-type'], /^text\/javascript; charset=utf-8$/, r.url());
    assert.equal(headers['x-content-type-options'], 'nosniff', r.url());
    assert.equal(headers['content-security-policy'], "frame-ancestors 'none'", r.url());
  }
  assert.deepEqual(errors, []);
  await context.close();
});
