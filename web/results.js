// What a run or an operation ends with: a failure with a plain explanation above the program's
// own text, or the written file with its summary, notes and warnings.

import { $ } from './dom.js';
import { CallError } from './calls.js';
import { state } from './state.js';
import { currentFamily } from './sources.js';
import { explainError } from './desktop.js';

// A failure with a plain explanation above the program's own text; `operation` is the page
// operation that failed (the conversion when none is named).
export function showError(text, operation = 'getTrainData') {
  let title = 'エラー', help = '';
  const family = /^getEkitan/.test(operation) ? 'ekitan' : /^getODPT/.test(operation) ? 'odpt' : currentFamily();
  const explained = explainError(text, operation, family);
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

// Runs an action of the user's and shows its failure, unless the program has shown it already.
export async function guarded(action) {
  try {
    await action();
  } catch (e) {
    if (!(e instanceof CallError && e.reported)) showError(e.message);
  }
}

export function dismissError() {
  const hadFocus = $('errorBox').contains(document.activeElement);
  $('errorBox').hidden = true;
  if (hadFocus) $('convert').focus();
}

// Moves the keyboard focus to a result box after a run, unless the user has gone on to another
// control meanwhile (the convert button loses the focus while it is disabled).
export function focusResult(box) {
  const active = document.activeElement;
  if (box.hidden) return;
  if (!active || active === document.body || active === $('convert') || active === $('cancel')) box.focus();
  else box.scrollIntoView({ block: 'nearest' });
}

// The outcome of run `id`: the written file, a cancel, or a failure.
export function showOutcome(id, outcome) {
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

export async function copyPath() {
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
