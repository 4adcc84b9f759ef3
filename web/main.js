'use strict';
// The page of Kestrune: calls the program's operations (POST /call/<name>) and receives its
// page functions (jsSetMessage, jsSetError, jsSetFetched, jsSetLength) over /events.

const $ = (id) => document.getElementById(id);
const STORE_KEY = 'kestrune.choices';

// ---- calling the program -------------------------------------------------------------------

class CallError extends Error {
  constructor(text, reported) { super(text); this.reported = reported; }
}

async function call(name, ...args) {
  let response;
  try {
    response = await fetch('/call/' + name, {
      method: 'POST',
      headers: { 'Content-Type': 'application/json' },
      body: JSON.stringify(args),
    });
  } catch (e) {
    throw new CallError('Kestrune に接続できません。プログラムが終了していないか確かめてください。', false);
  }
  const text = await response.text();
  if (!response.ok) {
    let info = { error: text, reported: false };
    try { info = JSON.parse(text); } catch (e) { /* plain text answer */ }
    throw new CallError(info.error || ('HTTP ' + response.status), !!info.reported);
  }
  return text ? JSON.parse(text) : null;
}

// ---- readable form of the argument texts ---------------------------------------------------

// Reads the argument text form, e.g. ('(1) 駅リスト生成中',){} or (['入力エラー: x\n'],){},
// and returns the positional values (texts, numbers, lists), or null when it is not that form.
function parseArgumentText(text) {
  let i = 0;
  const fail = () => { throw new SyntaxError('argument text at ' + i); };
  const skip = () => { while (text[i] === ' ') i++; };
  function str() {
    const quote = text[i++];
    let out = '';
    for (;;) {
      if (i >= text.length) fail();
      const c = text[i++];
      if (c === quote) return out;
      if (c !== '\\') { out += c; continue; }
      const e = text[i++];
      const hex = (n) => {
        const h = text.substr(i, n);
        if (!/^[0-9a-fA-F]+$/.test(h) || h.length !== n) fail();
        i += n;
        return String.fromCodePoint(parseInt(h, 16));
      };
      switch (e) {
        case 'n': out += '\n'; break;
        case 'r': out += '\r'; break;
        case 't': out += '\t'; break;
        case 'x': out += hex(2); break;
        case 'u': out += hex(4); break;
        case 'U': out += hex(8); break;
        case '\\': case '\'': case '"': out += e; break;
        default: out += '\\' + e;
      }
    }
  }
  function item() {
    skip();
    const c = text[i];
    if (c === '\'' || c === '"') return str();
    if (c === '[') {
      i++;
      const list = [];
      skip();
      if (text[i] === ']') { i++; return list; }
      for (;;) {
        list.push(item());
        skip();
        if (text[i] === ',') { i++; continue; }
        if (text[i] === ']') { i++; return list; }
        fail();
      }
    }
    if (c === '{') {
      // A map: its entries shown as "key: value", separated by commas.
      i++;
      const entries = [];
      skip();
      if (text[i] === '}') { i++; return ''; }
      for (;;) {
        const key = item();
        skip();
        if (text[i++] !== ':') fail();
        entries.push(readable(key) + ': ' + readable(item()));
        skip();
        if (text[i] === ',') { i++; continue; }
        if (text[i] === '}') { i++; return entries.join(', '); }
        fail();
      }
    }
    const m = /^-?[0-9]+(\.[0-9]+)?([eE][-+]?[0-9]+)?/.exec(text.slice(i));
    if (m) { i += m[0].length; return Number(m[0]); }
    // Other values (names of the program's own objects) are kept as written up to the next
    // separator.
    const rest = /^[^,)\]]+/.exec(text.slice(i));
    if (!rest) fail();
    i += rest[0].length;
    return rest[0].trim();
  }
  try {
    if (text[i++] !== '(') fail();
    const values = [];
    skip();
    while (text[i] !== ')') {
      values.push(item());
      skip();
      if (text[i] === ',') { i++; skip(); } else if (text[i] !== ')') fail();
    }
    i++;
    if (!text.slice(i).startsWith('{')) fail();
    return values;
  } catch (e) {
    return null;
  }
}

// A list's items are joined by blanks, except after an item that ends its own line (the lines of
// a report written as a list of lines keep their line breaks); trailing line breaks are dropped.
function readable(value) {
  if (!Array.isArray(value)) return String(value).replace(/\n+$/, '');
  let out = '';
  for (const v of value) {
    const part = Array.isArray(v) ? readable(v) : String(v);
    out += out === '' || out.endsWith('\n') ? part : ' ' + part;
  }
  return out.replace(/\n+$/, '');
}

// The visible text of a page-function argument: the decoded values joined by blanks, or the
// text as it came when it is not in the argument text form.
function readableArgumentText(text) {
  const values = parseArgumentText(text);
  return values === null ? text : values.map(readable).join(' ');
}

// ---- page state ----------------------------------------------------------------------------

const state = {
  running: false,       // a conversion runs (this page's or another's)
  mine: false,          // this page started it
  runId: 0,             // the program's number of the run shown
  fetchedTotal: 0,      // pages fetched in the whole run
  startedAt: 0,         // Date.now() when the run began (as far as this page knows)
  lastMessage: '',
  writtenPath: '',
  waitInForce: null,
  stationCount: 0,      // stations of the chosen line (from its section list)
  mainSection: '',      // the text of the line's main section
  retryEnd: 0,          // Date.now() at which a retry pause ends
  shownOutcome: 0,      // the run whose outcome is on the page
  stageMessage: '',     // the last message that is not a failed fetch
  failureShown: false,  // the status line shows a failed fetch
};
let pageTimer = null;  // the pages' cost beyond the pause (desktop.js)

function setRunning(running) {
  state.running = running;
  $('convert').disabled = running;
  $('convert').textContent = running ? '変換中…' : '変換する';
  $('cancel').hidden = !running;
  $('cancel').disabled = false;
  $('loading').hidden = !running;
  document.body.classList.toggle('running', running);
  if (!running) clearRetry();
  updateProgress();
}

// A failure with a plain explanation above the program's own text; `operation` is the page
// operation that failed (the conversion when none is named).
function showError(text, operation = 'getTrainData') {
  let title = 'エラー', help = '';
  const family = /^getEkitan/.test(operation) ? 'ekitan' : /^getODPT/.test(operation) ? 'odpt' : currentFamily();
  const explained = window.kestruneDesk.explainError(text, operation, family);
  if (explained) [title, help] = explained;
  // A site run that stopped says that its pages are kept and the next run goes on from there.
  const kept = /取得済みの \d+ ページは保存されています。[^\n]*/.exec(text);
  if (kept) help = (help ? help + ' ' : '') + kept[0];
  $('errorTitle').textContent = title;
  $('errorHelp').textContent = help;
  $('errorHelp').hidden = !help;
  $('errorText').textContent = text;
  // The program's own text stays visible: open when there is no plain explanation.
  $('errorDetails').open = true;
  $('errorBox').hidden = false;
  $('errorBox').scrollIntoView({ block: 'nearest' });
}

// Moves the keyboard focus to a result box after a run, unless the user has gone on to another
// control meanwhile (the convert button loses the focus while it is disabled).
function focusResult(box) {
  const active = document.activeElement;
  if (box.hidden) return;
  if (!active || active === document.body || active === $('convert') || active === $('cancel')) box.focus();
  else box.scrollIntoView({ block: 'nearest' });
}

function formatDuration(seconds) {
  seconds = Math.max(0, Math.round(seconds));
  if (seconds < 60) return seconds + ' 秒';
  const m = Math.floor(seconds / 60), s = seconds % 60;
  if (m < 60) return m + ' 分 ' + s + ' 秒';
  return Math.floor(m / 60) + ' 時間 ' + (m % 60) + ' 分';
}

// One bar for the whole run. A site run reads the line page, then one page per station, then
// one per train: the stations are known from the chosen line, the trains once the station pages
// are read.
function updateProgress() {
  // The run's stages as the program reports them (progress.js).
  const run = window.kestruneProgress;
  const stations = run.of('siteStations'), trains = run.of('siteTrains');
  let total = run.total;
  const siteRun = currentFamily() === 'ekitan';
  if (siteRun && state.running) {
    if (!stations && state.stationCount) total += state.stationCount;
    if (!run.has('siteLine')) total += 1;
  }
  const done = run.done;
  const bar = $('progress');
  if (currentFamily() === 'odpt' && state.running) {
    // Each request of the open data is its own stage of one: their number is not known ahead.
    bar.removeAttribute('value');
    $('progressText').textContent = done + ' 件の問い合わせ';
  } else {
    bar.max = Math.max(total, done, 1);
    bar.value = Math.min(done, bar.max);
    $('progressText').textContent = done + ' / ' + total + (siteRun && !trains && state.running ? ' +列車' : '');
  }

  const counts = [];
  if (siteRun && stations) counts.push('駅 ' + stations.total);
  else if (siteRun && state.stationCount) counts.push('駅 ' + state.stationCount);
  if (siteRun && trains) counts.push('列車 ' + trains.total + ' 本');
  $('counts').textContent = state.running || state.fetchedTotal ? counts.join('・') : '';

  let remaining = '';
  if (state.running && siteRun && state.waitInForce) {
    const left = Math.max(total - done, 0);
    const elapsed = (Date.now() - state.startedAt) / 1000;
    if (!pageTimer) pageTimer = new window.kestruneDesk.PageTimer();
    const leftSeconds = window.kestruneDesk.secondsLeft(pageTimer, left, state.waitInForce, state.retryEnd);
    if (trains) {
      remaining = '残り: 約 ' + formatDuration(leftSeconds) + ' (列車 ' + trains.total + ' 本、全体で約 ' +
        formatDuration(elapsed + leftSeconds) + ')';
    } else if (left > 0) {
      remaining = '駅の時刻表を読み終えるまで: 約 ' + formatDuration(leftSeconds) +
        '。その後、列車 1 本ごとに約 ' + formatDuration(state.waitInForce) + 'かかります。';
    }
  }
  $('remaining').textContent = remaining;
}

// ---- retries ---------------------------------------------------------------------------------

let retryTimer = null;
function showRetry(seconds) {
  state.retryEnd = Date.now() + seconds * 1000;
  if (pageTimer) pageTimer.retry(seconds);
  const tick = () => {
    const left = Math.ceil((state.retryEnd - Date.now()) / 1000);
    if (left <= 0) { $('retry').textContent = 'もう一度接続しています…'; return; }
    $('retry').textContent = '接続できませんでした。あと ' + formatDuration(left) + 'でもう一度試みます。';
  };
  tick();
  $('retry').hidden = false;
  clearInterval(retryTimer);
  retryTimer = setInterval(tick, 1000);
}
function clearRetry() {
  clearInterval(retryTimer);
  retryTimer = null;
  state.retryEnd = 0;
  $('retry').hidden = true;
  $('retry').textContent = '';
}

// ---- page functions (called by the program) --------------------------------------------------

// The progress of a list operation is shown apart from the conversion's: its stage's view.
let listsInFlight = 0;
function showListReport(view) {
  const box = $('listProgress');
  box.textContent = '一覧の取得: ' + view.done + ' / ' + Math.max(Number(view.total) || 0, view.done, 1);
  // A report that arrives after its list was answered updates the count without showing it.
  box.hidden = listsInFlight === 0;
}

function readableMessage(shown) {
  let m = /^cannot read web page, Error code:\s*(\d+)/.exec(shown);
  if (m) return 'ページを読めませんでした (HTTP ' + m[1] + ')。';
  m = /^cannot read web page, Reason:\s*(.*)$/s.exec(shown);
  // The program's words say where and what failed; a reason in other words is shown as given.
  if (m) return /[\u3040-\u30ff\u4e00-\u9fff]/.test(m[1]) ? m[1].trim() : 'サイトに接続できません (' + m[1] + ')。';
  return shown;
}

function jsSetMessage(text) {
  const shown = readableArgumentText(text);
  state.lastMessage = shown;
  state.failureShown = /^cannot read web page, /.test(shown);
  if (!state.failureShown) state.stageMessage = shown;
  // The written file's path comes with the run's outcome (showOutcome), not from this text.
  // A report that arrives after its run has ended must not replace the run's outcome.
  if (state.running) $('message').textContent = readableMessage(shown);
}

function jsSetError(text, operation) {
  const body = text.startsWith('error：') ? text.slice('error：'.length) : text;
  const shown = readableArgumentText(body);
  // A cancelled run is told in the status line.
  if (window.kestruneDesk.errorKind(shown) === 'cancelled') return;
  if (listOperations.has(operation) && /^中止しました/.test(shown)) {
    window.kestruneDesk.clearListRetry('一覧の取得を中止しました。');
    return;
  }
  showError(shown, operation);
}

function jsSetFetched(address) {
  state.fetchedTotal += 1;
  if (pageTimer) pageTimer.fetched(Date.now(), state.waitInForce);
  clearRetry();
  // The fetch went through: a failure of an earlier try is no longer the news.
  if (state.failureShown && state.running) $('message').textContent = state.stageMessage;
  state.failureShown = false;
  $('fetched').textContent = address;
}

// The stage lengths come with the structured progress (the "progress" events).
function jsSetLength() {}

// A "progress" event: where the work of a list or of the run stands ({stage, done, total, operation}).
function applyProgress(view) {
  if (listOperations.has(view.operation)) {
    showListReport(view);
  } else if (view.operation === 'getTrainData') {
    window.kestruneProgress.apply(view);
    updateProgress();
  }
}

const pageFunctions = { jsSetMessage, jsSetError, jsSetFetched, jsSetLength };

const listOperations = new Set(['getEkitanLineList', 'getEkitanSectionList', 'getODPTOperatorList', 'getODPTRailwayList']);

// The state of the latest run as the program keeps it: a page opened or reloaded during a run
// finds its progress, and then its result or error.
function applyRunState(now) {
  const run = now.run;
  if (!run) return;
  if (run.id !== state.runId) {
    state.runId = run.id;
    window.kestruneProgress.reset(run.progress || []);
    state.fetchedTotal = run.fetchedTotal || 0;
    state.startedAt = Date.now() - (run.elapsed || 0) * 1000;
    if (run.message) jsSetMessage(run.message);
    $('fetched').textContent = run.address || '—';
    pageTimer = new window.kestruneDesk.PageTimer();
    if (run.retryLeft) showRetry(run.retryLeft);
    showRunWhat(run);
  }
  if (!run.running) { $('runWhat').hidden = true; state.watchedRun = null; }
  if (run.outcome && state.shownOutcome !== run.id && !state.mine) showOutcome(run.id, run.outcome);
}

// What a run converts, on a page that did not start it (a reload, another tab); the site's
// choosers, still empty while their lists wait behind the run, show its line meanwhile.
function showRunWhat(run) {
  state.watchedRun = run.running && !state.mine ? run : null;
  $('runWhat').textContent = run.what ? '変換中: ' + window.kestruneDesk.runDescription(run.what) : '';
  $('runWhat').hidden = !run.running || !run.what || state.mine;
  const p = run.what && run.what.params;
  if (run.running && !state.mine && p && run.what.family === 'ekitan' && p.lineId && !$('lineSelect').value) {
    fillSelect($('lineSelect'), [[stored.lineCode || p.lineId, p.lineName || p.lineId]]);
    fillSelect($('sectionSelect'), [[p.lineId, p.lineName || p.lineId]]);
  }
}

function connectEvents() {
  const events = new EventSource('/events');
  events.onmessage = (e) => {
    const { name, argument, operation } = JSON.parse(e.data);
    if (!Object.prototype.hasOwnProperty.call(pageFunctions, name)) return;
    if (listOperations.has(operation) && name !== 'jsSetError') {
      if (name === 'jsSetFetched') window.kestruneDesk.clearListRetry();
      return;  // a list's progress comes as its "progress" events
    }
    pageFunctions[name](argument, operation);
  };
  events.addEventListener('state', (e) => {
    const now = JSON.parse(e.data);
    if (now.running && now.run && now.run.id !== state.runId && !state.mine) {
      $('doneBox').hidden = true;
      $('errorBox').hidden = true;
    }
    if (!state.mine) setRunning(now.running);
    applyRunState(now);
  });
  events.addEventListener('progress', (e) => applyProgress(JSON.parse(e.data)));
  events.addEventListener('pause', (e) => {
    const { seconds, operation } = JSON.parse(e.data);
    if (operation === 'getTrainData') showRetry(seconds);
    else if (listOperations.has(operation) && listsInFlight > 0) window.kestruneDesk.showListRetry(seconds, formatDuration);
  });
  return events;
}

// ---- choices and their storage -----------------------------------------------------------------

const stored = (() => {
  try { return JSON.parse(localStorage.getItem(STORE_KEY)) || {}; } catch (e) { return {}; }
})();

function save(key, value) {
  stored[key] = value;
  try { localStorage.setItem(STORE_KEY, JSON.stringify(stored)); } catch (e) { /* storage off */ }
}

function currentSource() { return document.querySelector('input[name=source]:checked').value; }
// The kind of the chosen source ("ekitan", "odpt" or "json"), from the program's table of sources.
function currentFamily() {
  const radio = document.querySelector('input[name=source]:checked');
  return radio.dataset.family || '';
}

// The program's table of sources makes the list: each radio learns its source's kind; a source the
// page does not list yet is added under its name in the table, and one the table lacks is removed.
async function loadSources() {
  const table = await call('getSources');
  const box = document.querySelector('#sourceBox .choices');
  const known = new Map([...box.querySelectorAll('input[name=source]')].map((r) => [r.value, r]));
  const listed = new Set();
  for (const [name, displayName, family] of table) {
    let radio = known.get(name);
    if (!radio) {
      const label = document.createElement('label');
      radio = Object.assign(document.createElement('input'), { type: 'radio', name: 'source', value: name });
      label.append(radio, ' ' + displayName);
      box.append(label);
    }
    radio.dataset.family = family;
    listed.add(name);
  }
  for (const [name, radio] of known) if (!listed.has(name)) radio.closest('label').remove();
  if (!document.querySelector('input[name=source]:checked')) box.querySelector('input[name=source]').checked = true;
}
function currentOutput() { return document.querySelector('input[name=output]:checked').value; }

// A choice without a code cannot be used, and is not offered.
function fillSelect(select, pairs, placeholder) {
  select.replaceChildren();
  if (placeholder !== undefined) select.add(new Option(placeholder, ''));
  const usable = pairs.filter(([value]) => typeof value === 'string' && value.trim() !== '');
  for (const [value, text] of usable) select.add(new Option(text, value));
  select.disabled = usable.length === 0;
}

// Chooses the remembered value when the list holds it; an empty or vanished one is never chosen.
function chooseStored(select, key) {
  const value = stored[key];
  if (typeof value === 'string' && value !== '' && [...select.options].some((o) => o.value === value)) select.value = value;
}

function showSourcePanel() {
  const source = currentSource();
  for (const panel of document.querySelectorAll('.sourcePanel')) {
    const kind = panel.dataset.source;
    panel.hidden = kind !== currentFamily();
  }
  $('waitBox').hidden = currentFamily() !== 'ekitan';
  // The operators and railways of one endpoint are not the other's.
  if (currentFamily() === 'odpt' && state.shownEndpoint && state.shownEndpoint !== source) {
    requests.operators++;
    requests.railways++;
    fillSelect($('operatorSelect'), [], '— 一覧を取得してください —');
    fillSelect($('railwaySelect'), [], '— 事業者を選んでください —');
  }
  if (currentFamily() === 'odpt') state.shownEndpoint = source;
  save('source', source);
  updateEstimate();
}

function todayText() {
  const d = new Date();
  const pad = (n) => String(n).padStart(2, '0');
  return d.getFullYear() + '-' + pad(d.getMonth() + 1) + '-' + pad(d.getDate());
}

// The 駅探 run reads one page per station plus one per train: stations × pause is the least.
function updateEstimate() {
  const stations = state.stationCount;
  if (currentFamily() !== 'ekitan' || stations <= 0 || !state.waitInForce) {
    $('estimate').textContent = '';
    return;
  }
  $('estimate').textContent = '所要時間の目安: 駅の時刻表 ' + stations + ' ページで約 ' +
    formatDuration((stations + 1) * state.waitInForce) + '。このほか列車 1 本ごとに ' + state.waitInForce +
    ' 秒かかります。';
}

async function guarded(action) {
  try {
    await action();
  } catch (e) {
    if (!(e instanceof CallError && e.reported)) showError(e.message);
  }
}

// Each chooser's answers are numbered: an answer that comes after a newer request was made (the
// user picked another line meanwhile) is dropped, so it can never fill the wrong line's choosers.
const requests = { lines: 0, sections: 0, operators: 0, railways: 0 };
async function latest(kind, call) {
  const ticket = ++requests[kind];
  const answer = await call();
  if (ticket !== requests[kind]) throw new StaleAnswer();
  return answer;
}
class StaleAnswer extends Error {}
async function guardedList(action) {
  listsInFlight += 1;
  if (listsInFlight === 1) window.kestruneDesk.clearListRetry();  // another list's retry goes on
  window.kestruneDesk.showListCancel(listsInFlight);
  try {
    await action();
  } catch (e) {
    if (e instanceof StaleAnswer) return;
    if (!(e instanceof CallError && e.reported)) showError(e.message);
  } finally {
    listsInFlight -= 1;
    window.kestruneDesk.showListCancel(listsInFlight);
    if (listsInFlight === 0) {
      $('listProgress').hidden = true;
      if (!/中止/.test($('listRetry').textContent)) window.kestruneDesk.clearListRetry();
    }
  }
}

function clearSections() {
  requests.sections++;
  fillSelect($('sectionSelect'), [], '— 路線を選んでください —');
  fillSelect($('loopStation'), [], 'なし');
  fillSelect($('loopStationPos'), [], 'なし');
  state.stationCount = 0;
  state.mainSection = '';
  updateEstimate();
}

async function loadLines() {
  const { code: area, problem } = window.kestruneDesk.areaCode($('areaCode').value);
  $('areaCode').value = area;  // as the site takes it (４１ → 41)
  // The lines of another area never stay selectable.
  requests.lines++;
  fillSelect($('lineSelect'), [], '— 一覧を取得してください —');
  clearSections();
  if (state.watchedRun) showRunWhat(state.watchedRun);
  if (problem) { showError(problem); return; }
  save('areaCode', area);
  await guardedList(async () => {
    const lines = await latest('lines', () => call('getEkitanLineList', area));
    fillSelect($('lineSelect'), lines, '— 路線を選んでください —');
    chooseStored($('lineSelect'), 'lineCode');
    if ($('lineSelect').value) await loadSections();
  });
}

async function loadSections() {
  const lineCode = $('lineSelect').value;
  save('lineCode', lineCode);
  clearSections();
  if (!lineCode) return;
  await guardedList(async () => {
    const data = await latest('sections', () => call('getEkitanSectionList', lineCode));
    if ($('lineSelect').value !== lineCode) return;
    // The main section stands for the whole line under the line's own code; the site's own list
    // may hold it as well, and it is listed once.
    const sections = [[lineCode, data.mainSection],
      ...data.sectionList.filter(([code, text]) => code !== lineCode && text !== data.mainSection)];
    state.mainSection = data.mainSection;
    fillSelect($('sectionSelect'), sections);
    chooseStored($('sectionSelect'), 'sectionCode');
    const stations = data.stationList.map((s) => [s, s]);
    fillSelect($('loopStation'), stations, 'なし');
    fillSelect($('loopStationPos'), stations, 'なし');
    chooseStored($('loopStation'), 'loopStation');
    chooseStored($('loopStationPos'), 'loopStationPos');
    state.stationCount = data.stationList.length;
    updateEstimate();
  });
}

async function loadOperators() {
  const endpoint = currentSource();
  requests.railways++;
  fillSelect($('railwaySelect'), [], '— 事業者を選んでください —');
  await guardedList(async () => {
    const operators = await latest('operators', () => call('getODPTOperatorList', endpoint));
    if (currentSource() !== endpoint) return;
    fillSelect($('operatorSelect'), operators, '— 事業者を選んでください —');
    chooseStored($('operatorSelect'), 'operator');
    if ($('operatorSelect').value) await loadRailways();
  });
}

async function loadRailways() {
  const operator = $('operatorSelect').value;
  const endpoint = currentSource();
  save('operator', operator);
  fillSelect($('railwaySelect'), [], '— 事業者を選んでください —');
  if (!operator) { requests.railways++; return; }
  await guardedList(async () => {
    const railways = await latest('railways', () => call('getODPTRailwayList', operator, endpoint));
    if ($('operatorSelect').value !== operator) return;
    fillSelect($('railwaySelect'), railways, '— 路線を選んでください —');
    chooseStored($('railwaySelect'), 'railway');
  });
}

async function clearCache() {
  $('cacheState').textContent = '';
  await guarded(async () => {
    const removed = await call('clearPageCache');
    $('cacheState').textContent = '保存したページを消しました (' + removed + ' ページ)。';
  });
}

async function applyWait() {
  const raw = $('waitTime').value;
  const value = Number(raw);
  // A field that holds no number is sent as it is: the program refuses it with a message.
  const argument = raw.trim() !== '' && Number.isFinite(value) ? value : raw;
  await guarded(async () => {
    // The program applies its pause rule and answers the pause in force.
    state.waitInForce = await call('setWait', argument);
    $('waitInForce').textContent = String(state.waitInForce);
    $('waitTime').value = String(state.waitInForce);  // the field shows the pause in force (0.5 → 2)
    save('waitTime', String(state.waitInForce));
    updateEstimate();
    updateProgress();
  });
}

// ---- the conversion ----------------------------------------------------------------------------

let jsonText = null;  // the chosen file's text, sent as it is (never parsed here)

// The line's name for the file and the diagram: the line, and the section after it when the
// user chose a section other than the whole line.
function lineName() {
  const line = $('lineSelect');
  const section = $('sectionSelect');
  const name = line.options[line.selectedIndex].text.trim();
  const sectionText = section.options[section.selectedIndex].text.trim();
  return section.value === line.value || sectionText === state.mainSection ? name : name + ' ' + sectionText;
}

function sourceParams(source) {
  if (currentFamily() === 'ekitan') {
    const section = $('sectionSelect');
    if (!$('lineSelect').value || !section.value) throw new Error('路線と区間を選んでください。');
    const date = $('inputDate').value;
    if (!date) throw new Error('日付を選んでください。');
    const params = {
      lineName: lineName(),
      lineId: section.value,
      inputDate: date.replaceAll('-', ''),
    };
    if ($('loopStation').value) params.loopStation = $('loopStation').value;
    if ($('loopStationPos').value) params.loopStationPos = $('loopStationPos').value;
    return params;
  }
  if (currentFamily() === 'json') {
    if (jsonText === null) throw new Error('JSON ファイルを選んでください。');
    return { jsonData: jsonText };
  }
  if (!$('railwaySelect').value) throw new Error('事業者と路線を選んでください。');
  return { lineId: $('railwaySelect').value };
}

function outputParams() {
  const params = {
    typeChangeSeparate: $('typeChangeSeparate').checked,
    trainNameFormat: $('trainNameFormat').value,
    openFile: $('openFile').checked,
    replaceUnencodable: $('replaceUnencodable').checked,
  };
  if ($('trainNoReplaceBefore').value !== '') {
    params.trainNoReplaceBefore = $('trainNoReplaceBefore').value;
    params.trainNoReplaceAfter = $('trainNoReplaceAfter').value;
  }
  return params;
}

function saveOutputChoices() {
  save('output', currentOutput());
  for (const id of ['typeChangeSeparate', 'openFile', 'replaceUnencodable']) save(id, $(id).checked);
  for (const id of ['trainNameFormat', 'trainNoReplaceBefore', 'trainNoReplaceAfter', 'inputDate']) save(id, $(id).value);
  // Only real choices are remembered: an empty chooser never overwrites the last one.
  for (const [key, id] of [['sectionCode', 'sectionSelect'], ['railway', 'railwaySelect']]) {
    if ($(id).value) save(key, $(id).value);
  }
  save('loopStation', $('loopStation').value);
  save('loopStationPos', $('loopStationPos').value);
}

function showOutcome(id, outcome) {
  state.shownOutcome = id;
  if (outcome.ok) {
    state.writtenPath = outcome.path;
    $('writtenPath').textContent = outcome.path;
    $('summary').textContent = outcome.summaryText || '';
    const notes = outcome.notes || [];
    $('notes').textContent = notes.join(' ');
    $('notes').hidden = notes.length === 0;
    const warnings = outcome.warnings || [];
    $('warnings').replaceChildren(...warnings.map((w) => Object.assign(document.createElement('li'), { textContent: w })));
    $('warnings').hidden = warnings.length === 0;
    $('doneBox').classList.toggle('warning', warnings.length > 0);
    $('doneTitle').textContent = warnings.length ? '変換しましたが、確かめてほしい点があります。' : '変換が完了しました。';
    $('copyState').textContent = '';
    $('doneBox').hidden = false;
    $('message').textContent = warnings.length ? '変換しました (警告あり)。' : 'ファイルを書き出しました。';
    document.dispatchEvent(new CustomEvent('kestrune:written', { detail: outcome }));  // the diagram panel
  } else if (outcome.cancelled) {
    const kept = (outcome.error || '').split('\n').slice(1).join(' ').trim();
    $('message').textContent = '中止しました。' + (kept ? ' ' + kept : '');
  } else if (outcome.error) {
    if ($('errorBox').hidden) showError(outcome.error.replace(/\n+$/, ''));
    $('message').textContent = '変換に失敗しました。';
  }
}

async function convert(event) {
  event.preventDefault();
  if (state.running) return;
  const source = currentSource();
  let params;
  try {
    params = sourceParams(source);
  } catch (e) {
    showError(e.message);
    focusResult($('errorBox'));
    return;
  }
  saveOutputChoices();
  $('errorBox').hidden = true;
  $('doneBox').hidden = true;
  state.writtenPath = '';
  window.kestruneProgress.reset();
  state.fetchedTotal = 0;
  state.startedAt = Date.now();
  pageTimer = new window.kestruneDesk.PageTimer();
  $('fetched').textContent = '—';
  $('message').textContent = '変換を始めます…';
  state.mine = true;
  setRunning(true);
  try {
    const result = await call('getTrainData', source, params, currentOutput(), outputParams());
    if (result && result.refused) return;  // another run holds the program; its error is shown
    showOutcome(state.runId, result);
  } catch (e) {
    if (!e.reported) showError(e.message);
    try {
      const now = await (await fetch('/state')).json();
      if (now.run && now.run.outcome) showOutcome(now.run.id, now.run.outcome);
      else $('message').textContent = '変換に失敗しました。';
    } catch (e2) {
      $('message').textContent = '変換に失敗しました。';
    }
  } finally {
    state.mine = false;
    setRunning(false);
    // Another page may have started a run meanwhile.
    try {
      const now = await (await fetch('/state')).json();
      if (now.running) setRunning(true);
    } catch (e) { /* the program has gone */ }
    focusResult($('doneBox').hidden ? $('errorBox') : $('doneBox'));
  }
}

async function cancelRun() {
  $('cancel').disabled = true;
  $('message').textContent = '中止しています…';
  await guarded(async () => { await call('cancelConversion'); });
}

async function copyPath() {
  const text = $('writtenPath').textContent;
  try {
    await navigator.clipboard.writeText(text);
  } catch (e) {
    // Without the clipboard interface: select the text and copy it the old way.
    const range = document.createRange();
    range.selectNodeContents($('writtenPath'));
    const selection = window.getSelection();
    selection.removeAllRanges();
    selection.addRange(range);
    if (!document.execCommand('copy')) { $('copyState').textContent = 'パスを選択しました。Ctrl+C でコピーしてください。'; return; }
  }
  $('copyState').textContent = 'コピーしました。';
}

async function readJsonFile() {
  const file = $('jsonFile').files[0];
  jsonText = null;
  if (!file) { $('jsonInfo').textContent = 'ファイルが選ばれていません。'; return; }
  jsonText = await file.text();
  $('jsonInfo').textContent = file.name + ' (' + file.size.toLocaleString('ja-JP') + ' バイト) を読み込みました。';
}

// ---- start ---------------------------------------------------------------------------------------

function restoreChoices() {
  for (const radio of document.querySelectorAll('input[name=source], input[name=output]')) {
    const key = radio.name;
    if (stored[key] === radio.value) radio.checked = true;
  }
  for (const id of ['typeChangeSeparate', 'openFile', 'replaceUnencodable']) if (typeof stored[id] === 'boolean') $(id).checked = stored[id];
  for (const id of ['trainNameFormat', 'trainNoReplaceBefore', 'trainNoReplaceAfter', 'areaCode']) {
    if (typeof stored[id] === 'string') $(id).value = stored[id];
  }
  if (typeof stored.waitTime === 'string' && stored.waitTime !== '') $('waitTime').value = stored.waitTime;
  $('inputDate').value = typeof stored.inputDate === 'string' && /^\d{4}-\d{2}-\d{2}$/.test(stored.inputDate)
    ? stored.inputDate : todayText();
}

async function start() {
  await guarded(loadSources);
  restoreChoices();
  showSourcePanel();
  for (const radio of document.querySelectorAll('input[name=source]')) radio.addEventListener('change', showSourcePanel);
  for (const radio of document.querySelectorAll('input[name=output]')) radio.addEventListener('change', () => save('output', currentOutput()));
  $('loadLines').addEventListener('click', loadLines);
  $('areaCode').addEventListener('keydown', (e) => { if (e.key === 'Enter' && !e.isComposing) { e.preventDefault(); loadLines(); } });
  $('lineSelect').addEventListener('change', loadSections);
  $('sectionSelect').addEventListener('change', () => { if ($('sectionSelect').value) save('sectionCode', $('sectionSelect').value); });
  $('inputDate').addEventListener('change', () => save('inputDate', $('inputDate').value));
  for (const id of ['loopStation', 'loopStationPos']) $(id).addEventListener('change', () => save(id, $(id).value));
  for (const id of ['typeChangeSeparate', 'openFile', 'replaceUnencodable']) $(id).addEventListener('change', () => save(id, $(id).checked));
  for (const id of ['trainNameFormat', 'trainNoReplaceBefore', 'trainNoReplaceAfter']) $(id).addEventListener('change', () => save(id, $(id).value));
  $('loadOperators').addEventListener('click', loadOperators);
  $('operatorSelect').addEventListener('change', loadRailways);
  $('railwaySelect').addEventListener('change', () => { if ($('railwaySelect').value) save('railway', $('railwaySelect').value); });
  $('applyWait').addEventListener('click', applyWait);
  $('waitTime').addEventListener('keydown', (e) => { if (e.key === 'Enter' && !e.isComposing) { e.preventDefault(); applyWait(); } });
  $('jsonFile').addEventListener('change', readJsonFile);
  $('dismissError').addEventListener('click', () => {
    const hadFocus = $('errorBox').contains(document.activeElement);
    $('errorBox').hidden = true;
    if (hadFocus) $('convert').focus();
  });
  $('cancel').addEventListener('click', cancelRun);
  $('cancelList').addEventListener('click', () => {
    $('cancelList').disabled = true;
    guarded(async () => { await call('cancelLists'); });
  });
  $('copyPath').addEventListener('click', copyPath);
  $('openFolder').addEventListener('click', () => guarded(async () => { await call('openFolder', state.writtenPath); }));
  $('clearCache').addEventListener('click', clearCache);
  // A run can take hours: Enter in a field (confirming a text, a date, a choice) must not start
  // one; only the convert button does.
  $('form').addEventListener('keydown', (e) => {
    if (e.key === 'Enter' && e.target instanceof HTMLInputElement && e.target.type !== 'file') e.preventDefault();
  });
  $('form').addEventListener('submit', convert);
  // Leaving the page during a run: the browser asks first (a reload finds the run again).
  window.addEventListener('beforeunload', (e) => {
    if (!state.running || !state.mine) return;  // a tab that only watches another's run leaves freely
    e.preventDefault();
    e.returnValue = '';
  });
  setInterval(() => { if (state.running) updateProgress(); }, 1000);

  connectEvents();
  await guarded(async () => { $('version').textContent = await call('getVersion'); });
  await applyWait();
  if ($('jsonFile').files.length) await readJsonFile();
  // The last choices come back with their lists.
  const source = currentSource();
  if (currentFamily() === 'ekitan' && $('areaCode').value.trim()) await loadLines();
  else if (currentFamily() === 'odpt' && typeof stored.operator === 'string' && stored.operator) await loadOperators();
}

// Exposed for the page's own tests and for the console.
window.kestrune = { call, parseArgumentText, readableArgumentText, state, showError };
Object.assign(window, pageFunctions);

document.addEventListener('DOMContentLoaded', start);
