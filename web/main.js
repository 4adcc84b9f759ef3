// The page of Kestrune. Its parts are modules: calls.js (the program's operations, POST
// /call/<name>), events.js (the page functions jsSetMessage, jsSetError, jsSetFetched and
// jsSetLength that the program calls over /events), progress.js (the run's progress), results.js
// (errors and the written file), sources.js (the program's table of sources), choosers.js (the
// source panels' lists), convert.js (the conversion), wait.js (the site's pause), and the panels
// of diagram.js, settings.js, files.js and lists.js. This module wires them to the page's
// controls and starts them. Modules run after the document is parsed.

import { $ } from './dom.js';
import { call } from './calls.js';
import { parseArgumentText, readableArgumentText } from './argument_text.js';
import { state } from './state.js';
import { stored, save } from './choices.js';
import { loadSources, currentFamily, currentOutput } from './sources.js';
import { setRunning, updateProgress } from './progress.js';
import { showError, guarded, dismissError, copyPath } from './results.js';
import { showSourcePanel, loadLines, loadSections, loadOperators, loadRailways } from './choosers.js';
import { applyWait, clearCache } from './wait.js';
import { convert, cancelRun, readJsonFile } from './convert.js';
import { pageFunctions, connectEvents, applyProgress } from './events.js';
import { runStages } from './stages.js';
import './diagram.js';
import './settings.js';
import './files.js';
import './lists.js';
import './gtfs.js';

function todayText() {
  const d = new Date();
  const pad = (n) => String(n).padStart(2, '0');
  return d.getFullYear() + '-' + pad(d.getMonth() + 1) + '-' + pad(d.getDate());
}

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
  $('dismissError').addEventListener('click', dismissError);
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
  if (currentFamily() === 'ekitan' && $('areaCode').value.trim()) await loadLines();
  else if (currentFamily() === 'odpt' && typeof stored.operator === 'string' && stored.operator) await loadOperators();
}

// The program calls its page functions by name; the page's own tests also drive the running
// state, and read the rest through window.kestrune (as does the console).
Object.assign(window, pageFunctions, { setRunning, applyProgress });
window.kestrune = { call, parseArgumentText, readableArgumentText, state, showError, stages: runStages };

start();
