// The program's side of the page: its page functions (jsSetMessage, jsSetError, jsSetFetched,
// jsSetLength), which it calls over the event stream /events with the page operation whose work
// made the call, and the stream's "state" (the latest run, for a page that connects during it),
// "progress" (where the work of the run or of a list stands) and "pause" (a retry's wait) events.

import { $ } from './dom.js';
import { LIST_OPERATIONS } from './calls.js';
import { readableArgumentText } from './argument_text.js';
import { state } from './state.js';
import { setRunning, runFollowed, stageProgress, pageFetched, showRetry } from './progress.js';
import { showError, showOutcome } from './results.js';
import { showListReport, listsInFlight, showWatchedLine } from './choosers.js';
import { clearListRetry, showListRetry, runDescription, errorKind } from './desktop.js';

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
  if (errorKind(shown) === 'cancelled') return;  // a cancelled run is told in the status line
  if (LIST_OPERATIONS.has(operation) && /^中止しました/.test(shown)) {
    clearListRetry('一覧の取得を中止しました。');
    return;
  }
  showError(shown, operation);
}

function jsSetFetched(address) {
  // The fetch went through: a failure of an earlier try is no longer the news.
  if (state.failureShown && state.running) $('message').textContent = state.stageMessage;
  state.failureShown = false;
  pageFetched(address);
}

// The stages' lengths come with the "progress" events.
function jsSetLength() {}

// A "progress" event: where the work of a list or of the run stands ({stage, done, total,
// operation}).
export function applyProgress(view) {
  if (LIST_OPERATIONS.has(view.operation)) showListReport(view);
  else if (view.operation === 'getTrainData') stageProgress(view);
}

export const pageFunctions = { jsSetMessage, jsSetError, jsSetFetched, jsSetLength };

// What a run converts, on a page that did not start it (a reload, another tab).
function showRunWhat(run) {
  state.watchedRun = run.running && !state.mine ? run : null;
  $('runWhat').textContent = run.what ? '変換中: ' + runDescription(run.what) : '';
  $('runWhat').hidden = !run.running || !run.what || state.mine;
  showWatchedLine();
}

// The state of the latest run as the program keeps it: a page opened or reloaded during a run
// finds its progress, and then its result or error.
function applyRunState(now) {
  const run = now.run;
  if (!run) return;
  if (run.id !== state.runId) {
    state.runId = run.id;
    runFollowed(run);
    if (run.message) jsSetMessage(run.message);
    showRunWhat(run);
  }
  if (!run.running) { $('runWhat').hidden = true; state.watchedRun = null; }
  if (run.outcome && state.shownOutcome !== run.id && !state.mine) showOutcome(run.id, run.outcome);
}

export function connectEvents() {
  const events = new EventSource('/events');
  events.onmessage = (e) => {
    const { name, argument, operation } = JSON.parse(e.data);
    if (!Object.prototype.hasOwnProperty.call(pageFunctions, name)) return;
    if (LIST_OPERATIONS.has(operation) && name !== 'jsSetError') {
      if (name === 'jsSetFetched') clearListRetry();
      return;  // a list's counts come as its "progress" events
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
    else if (LIST_OPERATIONS.has(operation) && listsInFlight() > 0) showListRetry(seconds);
  });
  return events;
}
