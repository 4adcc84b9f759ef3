// The choosers of a source's panel and the lists that fill them: the site's lines and sections,
// the open data's operators and railways. Each list is read by its own page operation, with its
// progress and retry shown apart from the conversion's.

import { $ } from './dom.js';
import { call, CallError } from './calls.js';
import { state } from './state.js';
import { stored, save } from './choices.js';
import { currentSource, currentFamily } from './sources.js';
import { showError } from './results.js';
import { areaCode, clearListRetry, showListCancel, formatDuration } from './desktop.js';

// A choice without a code cannot be used, and is not offered.
export function fillSelect(select, pairs, placeholder) {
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

// Shows the chosen source's panel (and the site's pause for the site).
export function showSourcePanel() {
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

// The 駅探 run reads one page per station plus one per train: stations × pause is the least.
export function updateEstimate() {
  const stations = state.stationCount;
  if (currentFamily() !== 'ekitan' || stations <= 0 || !state.waitInForce) {
    $('estimate').textContent = '';
    return;
  }
  $('estimate').textContent = '所要時間の目安: 駅の時刻表 ' + stations + ' ページで約 ' +
    formatDuration((stations + 1) * state.waitInForce) + '。このほか列車 1 本ごとに ' + state.waitInForce +
    ' 秒かかります。';
}

// While a run of another page (a reload, another tab) converts a line of the site, the site's
// choosers, still empty while their lists wait behind the run, show its line.
export function showWatchedLine() {
  const run = state.watchedRun;
  const p = run && run.what && run.what.params;
  if (run && run.running && !state.mine && p && run.what.family === 'ekitan' && p.lineId && !$('lineSelect').value) {
    fillSelect($('lineSelect'), [[stored.lineCode || p.lineId, p.lineName || p.lineId]]);
    fillSelect($('sectionSelect'), [[p.lineId, p.lineName || p.lineId]]);
  }
}

// ---- reading the lists -----------------------------------------------------------------------

// Each chooser's answers are numbered: an answer that comes after a newer request was made (the
// user picked another line meanwhile) is dropped, so it can never fill the wrong line's choosers.
const requests = { lines: 0, sections: 0, operators: 0, railways: 0 };
async function latest(kind, ask) {
  const ticket = ++requests[kind];
  const answer = await ask();
  if (ticket !== requests[kind]) throw new StaleAnswer();
  return answer;
}
class StaleAnswer extends Error {}

let inFlight = 0;  // lists being read

// The lists being read now.
export function listsInFlight() { return inFlight; }

// The progress of a list operation ({stage, done, total}), shown apart from the conversion's.
export function showListReport(view) {
  const box = $('listProgress');
  box.textContent = '一覧の取得: ' + view.done + ' / ' + Math.max(Number(view.total) || 0, view.done, 1);
  // A report that arrives after its list was answered updates the count without showing it.
  box.hidden = inFlight === 0;
}

async function guardedList(action) {
  inFlight += 1;
  if (inFlight === 1) clearListRetry();  // another list's retry goes on
  showListCancel(inFlight);
  try {
    await action();
  } catch (e) {
    if (e instanceof StaleAnswer) return;
    if (!(e instanceof CallError && e.reported)) showError(e.message);
  } finally {
    inFlight -= 1;
    showListCancel(inFlight);
    if (inFlight === 0) {
      $('listProgress').hidden = true;
      if (!/中止/.test($('listRetry').textContent)) clearListRetry();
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

// The lines of the area typed, then the remembered line's sections.
export async function loadLines() {
  const { code: area, problem } = areaCode($('areaCode').value);
  $('areaCode').value = area;  // as the site takes it (４１ → 41)
  // The lines of another area never stay selectable.
  requests.lines++;
  fillSelect($('lineSelect'), [], '— 一覧を取得してください —');
  clearSections();
  showWatchedLine();
  if (problem) { showError(problem); return; }
  save('areaCode', area);
  await guardedList(async () => {
    const lines = await latest('lines', () => call('getEkitanLineList', area));
    fillSelect($('lineSelect'), lines, '— 路線を選んでください —');
    chooseStored($('lineSelect'), 'lineCode');
    if ($('lineSelect').value) await loadSections();
  });
}

export async function loadSections() {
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

export async function loadOperators() {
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

export async function loadRailways() {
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
