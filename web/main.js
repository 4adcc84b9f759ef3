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

// Reads the argument text form, e.g. ('(1) 駅リスト生成中',){} or (['KeyError: x\n'],){},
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
  length: 0,
  fetched: 0,
  lastMessage: '',
  writtenPath: '',
  waitInForce: null,
};

function setRunning(running) {
  state.running = running;
  $('convert').disabled = running;
  $('convert').textContent = running ? '変換中…' : '変換する';
  $('loading').hidden = !running;
  document.body.classList.toggle('running', running);
  updateProgress();
}

function showError(text) {
  $('errorText').textContent = text;
  $('errorBox').hidden = false;
  $('errorBox').scrollIntoView({ block: 'nearest' });
}

// Moves the keyboard focus to a result box after a run, unless the user has gone on to another
// control meanwhile (the convert button loses the focus while it is disabled).
function focusResult(box) {
  const active = document.activeElement;
  if (box.hidden) return;
  if (!active || active === document.body || active === $('convert')) box.focus();
  else box.scrollIntoView({ block: 'nearest' });
}

function updateProgress() {
  const bar = $('progress');
  bar.max = Math.max(state.length, 1);
  bar.value = Math.min(state.fetched, bar.max);
  $('progressText').textContent = state.fetched + ' / ' + state.length;
  const source = currentSource();
  if (state.running && source === 'ekitan' && state.waitInForce && state.length > state.fetched) {
    const seconds = (state.length - state.fetched) * state.waitInForce;
    $('remaining').textContent = 'この段階の残り: 約 ' + formatDuration(seconds);
  } else {
    $('remaining').textContent = '';
  }
}

function formatDuration(seconds) {
  seconds = Math.round(seconds);
  if (seconds < 60) return seconds + ' 秒';
  const m = Math.floor(seconds / 60), s = seconds % 60;
  if (m < 60) return m + ' 分 ' + s + ' 秒';
  return Math.floor(m / 60) + ' 時間 ' + (m % 60) + ' 分';
}

// ---- page functions (called by the program) --------------------------------------------------

function jsSetMessage(text) {
  const shown = readableArgumentText(text);
  state.lastMessage = shown;
  // The driver reports the written file's full path as a message of its own
  // ("ファイルを書き出しました: <path>").
  const written = /^ファイルを書き出しました[:：]\s*(.+)$/s.exec(shown);
  if (written) state.writtenPath = written[1];
  else if (/^(\/|[A-Za-z]:\\).*\.(oud2?|json)$/.test(shown)) state.writtenPath = shown;
  $('message').textContent = shown;
}

function jsSetError(text) {
  const body = text.startsWith('error：') ? text.slice('error：'.length) : text;
  showError(readableArgumentText(body));
}

function jsSetFetched(address) {
  state.fetched += 1;
  $('fetched').textContent = address;
  updateProgress();
}

function jsSetLength(count) {
  state.length = Number(count);
  state.fetched = 0;
  updateProgress();
}

const pageFunctions = { jsSetMessage, jsSetError, jsSetFetched, jsSetLength };

function connectEvents() {
  const events = new EventSource('/events');
  events.onmessage = (e) => {
    const { name, argument } = JSON.parse(e.data);
    if (Object.prototype.hasOwnProperty.call(pageFunctions, name)) pageFunctions[name](argument);
  };
  events.addEventListener('state', (e) => {
    const { running } = JSON.parse(e.data);
    if (!state.mine) setRunning(running);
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
function currentOutput() { return document.querySelector('input[name=output]:checked').value; }

function fillSelect(select, pairs, placeholder) {
  select.replaceChildren();
  if (placeholder !== undefined) select.add(new Option(placeholder, ''));
  for (const [value, text] of pairs) select.add(new Option(text, value));
  select.disabled = pairs.length === 0;
}

function chooseStored(select, key) {
  const value = stored[key];
  if (value !== undefined && [...select.options].some((o) => o.value === value)) select.value = value;
}

function showSourcePanel() {
  const source = currentSource();
  for (const panel of document.querySelectorAll('.sourcePanel')) {
    const kind = panel.dataset.source;
    panel.hidden = !(kind === source || (kind === 'ODPT' && source.startsWith('ODPT')));
  }
  $('waitBox').hidden = source !== 'ekitan';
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
  const stations = $('loopStation').options.length - 1;
  if (currentSource() !== 'ekitan' || stations <= 0 || !state.waitInForce) {
    $('estimate').textContent = '';
    return;
  }
  $('estimate').textContent = '所要時間の目安: 駅の時刻表 ' + stations + ' ページで約 ' +
    formatDuration(stations * state.waitInForce) + '。このほか列車 1 本ごとに ' + state.waitInForce +
    ' 秒かかります。';
}

async function guarded(action) {
  try {
    await action();
  } catch (e) {
    if (!(e instanceof CallError && e.reported)) showError(e.message);
  }
}

async function loadLines() {
  const area = $('areaCode').value.trim();
  if (!area) { showError('エリアコードを入力してください。'); return; }
  save('areaCode', area);
  await guarded(async () => {
    const lines = await call('getEkitanLineList', area);
    fillSelect($('lineSelect'), lines, '— 路線を選んでください —');
    chooseStored($('lineSelect'), 'lineCode');
    if ($('lineSelect').value) await loadSections();
  });
}

async function loadSections() {
  const lineCode = $('lineSelect').value;
  save('lineCode', lineCode);
  if (!lineCode) return;
  await guarded(async () => {
    const data = await call('getEkitanSectionList', lineCode);
    // The main section stands for the whole line: the line's own code with the main-section text.
    const sections = [[lineCode, data.mainSection], ...data.sectionList];
    fillSelect($('sectionSelect'), sections);
    chooseStored($('sectionSelect'), 'sectionCode');
    const stations = data.stationList.map((s) => [s, s]);
    fillSelect($('loopStation'), stations, 'なし');
    fillSelect($('loopStationPos'), stations, 'なし');
    chooseStored($('loopStation'), 'loopStation');
    chooseStored($('loopStationPos'), 'loopStationPos');
    updateEstimate();
  });
}

async function loadOperators() {
  const endpoint = currentSource();
  await guarded(async () => {
    const operators = await call('getODPTOperatorList', endpoint);
    fillSelect($('operatorSelect'), operators, '— 事業者を選んでください —');
    chooseStored($('operatorSelect'), 'operator');
    if ($('operatorSelect').value) await loadRailways();
  });
}

async function loadRailways() {
  const operator = $('operatorSelect').value;
  save('operator', operator);
  if (!operator) return;
  await guarded(async () => {
    const railways = await call('getODPTRailwayList', operator, currentSource());
    fillSelect($('railwaySelect'), railways, '— 路線を選んでください —');
    chooseStored($('railwaySelect'), 'railway');
  });
}

async function applyWait() {
  const raw = $('waitTime').value;
  const value = Number(raw);
  // A field that holds no number is sent as it is: the program refuses it with a message.
  const argument = raw.trim() !== '' && Number.isFinite(value) ? value : raw;
  await guarded(async () => {
    await call('setWait', argument);
    state.waitInForce = value >= 1 ? value : 2;
    $('waitInForce').textContent = String(state.waitInForce);
    save('waitTime', raw);
    updateEstimate();
    updateProgress();
  });
}

// ---- the conversion ----------------------------------------------------------------------------

let jsonText = null;  // the chosen file's text, sent as it is (never parsed here)

function sourceParams(source) {
  if (source === 'ekitan') {
    const section = $('sectionSelect');
    if (!section.value) throw new Error('路線と区間を選んでください。');
    const date = $('inputDate').value;
    if (!date) throw new Error('日付を選んでください。');
    const params = {
      lineName: section.options[section.selectedIndex].text,
      lineId: section.value,
      inputDate: date.replaceAll('-', ''),
    };
    if ($('loopStation').value) params.loopStation = $('loopStation').value;
    if ($('loopStationPos').value) params.loopStationPos = $('loopStationPos').value;
    return params;
  }
  if (source === 'json') {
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
  };
  if ($('trainNoReplaceBefore').value !== '') {
    params.trainNoReplaceBefore = $('trainNoReplaceBefore').value;
    params.trainNoReplaceAfter = $('trainNoReplaceAfter').value;
  }
  return params;
}

function saveOutputChoices() {
  save('output', currentOutput());
  for (const id of ['typeChangeSeparate', 'openFile']) save(id, $(id).checked);
  for (const id of ['trainNameFormat', 'trainNoReplaceBefore', 'trainNoReplaceAfter', 'inputDate']) save(id, $(id).value);
  save('sectionCode', $('sectionSelect').value);
  save('loopStation', $('loopStation').value);
  save('loopStationPos', $('loopStationPos').value);
  save('railway', $('railwaySelect').value);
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
  state.length = 0;
  state.fetched = 0;
  updateProgress();
  $('message').textContent = '変換を始めます…';
  state.mine = true;
  setRunning(true);
  try {
    const result = await call('getTrainData', source, params, currentOutput(), outputParams());
    if (result && result.refused) return;  // another run holds the program; its error is shown
    // The path report travels on the event stream and may land just after the answer.
    for (let waited = 0; !state.writtenPath && waited < 3000; waited += 50) await new Promise((r) => setTimeout(r, 50));
    $('writtenPath').textContent = state.writtenPath || state.lastMessage;
    $('doneBox').hidden = false;
    $('message').textContent = '変換が完了しました。';
  } catch (e) {
    if (!e.reported) showError(e.message);
    $('message').textContent = '変換に失敗しました。';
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
  for (const id of ['typeChangeSeparate', 'openFile']) if (typeof stored[id] === 'boolean') $(id).checked = stored[id];
  for (const id of ['trainNameFormat', 'trainNoReplaceBefore', 'trainNoReplaceAfter', 'areaCode']) {
    if (typeof stored[id] === 'string') $(id).value = stored[id];
  }
  if (typeof stored.waitTime === 'string' && stored.waitTime !== '') $('waitTime').value = stored.waitTime;
  $('inputDate').value = todayText();
}

async function start() {
  restoreChoices();
  showSourcePanel();
  for (const radio of document.querySelectorAll('input[name=source]')) radio.addEventListener('change', showSourcePanel);
  for (const radio of document.querySelectorAll('input[name=output]')) radio.addEventListener('change', () => save('output', currentOutput()));
  $('loadLines').addEventListener('click', loadLines);
  $('areaCode').addEventListener('keydown', (e) => { if (e.key === 'Enter' && !e.isComposing) { e.preventDefault(); loadLines(); } });
  $('lineSelect').addEventListener('change', loadSections);
  $('sectionSelect').addEventListener('change', () => save('sectionCode', $('sectionSelect').value));
  $('loadOperators').addEventListener('click', loadOperators);
  $('operatorSelect').addEventListener('change', loadRailways);
  $('applyWait').addEventListener('click', applyWait);
  $('waitTime').addEventListener('keydown', (e) => { if (e.key === 'Enter' && !e.isComposing) { e.preventDefault(); applyWait(); } });
  $('jsonFile').addEventListener('change', readJsonFile);
  $('dismissError').addEventListener('click', () => {
    const hadFocus = $('errorBox').contains(document.activeElement);
    $('errorBox').hidden = true;
    if (hadFocus) $('convert').focus();
  });
  // A run can take hours: Enter in a field (confirming a text, a date, a choice) must not start
  // one; only the convert button does.
  $('form').addEventListener('keydown', (e) => {
    if (e.key === 'Enter' && e.target instanceof HTMLInputElement && e.target.type !== 'file') e.preventDefault();
  });
  $('form').addEventListener('submit', convert);

  connectEvents();
  await guarded(async () => { $('version').textContent = await call('getVersion'); });
  await applyWait();
  if ($('jsonFile').files.length) await readJsonFile();
}

// Exposed for the page's own tests and for the console.
window.kestrune = { call, parseArgumentText, readableArgumentText, state };
Object.assign(window, pageFunctions);

document.addEventListener('DOMContentLoaded', start);
