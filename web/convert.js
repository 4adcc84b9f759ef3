// The conversion: the chosen source's parameters and the output's, the run of getTrainData, its
// cancel, and the JSON record chosen as a file.

import { $ } from './dom.js';
import { call } from './calls.js';
import { state } from './state.js';
import { save } from './choices.js';
import { currentSource, currentFamily, currentOutput } from './sources.js';
import { setRunning, runStarted } from './progress.js';
import { showError, guarded, focusResult, showOutcome } from './results.js';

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

// The parameters of a source of each family, read from its panel; they throw the message to show
// when a choice is missing.
const PARAMETERS = {
  ekitan() {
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
  },
  json() {
    if (jsonText === null) throw new Error('JSON ファイルを選んでください。');
    return { jsonData: jsonText };
  },
  odpt() {
    if (!$('railwaySelect').value) throw new Error('事業者と路線を選んでください。');
    return { lineId: $('railwaySelect').value };
  },
};

// A family's reader of its parameters, added by the module of its panel.
export function addParameters(family, reader) { PARAMETERS[family] = reader; }

function sourceParams() {
  const radio = document.querySelector('input[name=source]:checked');
  if (!radio) throw new Error('取得元を選んでください。');
  const family = currentFamily();
  // A source of a family that has no panel here is listed, but its parameters cannot be given.
  if (!Object.hasOwn(PARAMETERS, family)) {
    throw new Error('「' + radio.closest('label').textContent.trim() + '」からの変換は、このページではまだ選べません。');
  }
  return PARAMETERS[family]();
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

export async function convert(event) {
  event.preventDefault();
  if (state.running) return;
  const source = currentSource();
  let params;
  try {
    params = sourceParams();
  } catch (e) {
    showError(e.message);
    focusResult($('errorBox'));
    return;
  }
  saveOutputChoices();
  $('errorBox').hidden = true;
  $('doneBox').hidden = true;
  state.writtenPath = '';
  runStarted();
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

export async function cancelRun() {
  $('cancel').disabled = true;
  $('message').textContent = '中止しています…';
  await guarded(async () => { await call('cancelConversion'); });
}

// The chosen file's text, read as it is.
export async function readJsonFile() {
  const file = $('jsonFile').files[0];
  jsonText = null;
  if (!file) { $('jsonInfo').textContent = 'ファイルが選ばれていません。'; return; }
  jsonText = await file.text();
  $('jsonInfo').textContent = file.name + ' (' + file.size.toLocaleString('ja-JP') + ' バイト) を読み込みました。';
}

