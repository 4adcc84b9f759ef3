// The run's progress on the page: the running state of the buttons, one bar for the whole run,
// the counts of stations and trains, the time left, and the countdown of a retry pause. The
// program's progress reaches it through runStarted / runFollowed (a run begun here, or found
// running), stageProgress (the structured "progress" events: the counts) and pageFetched
// (jsSetFetched: the address and the pace).

import { $ } from './dom.js';
import { state } from './state.js';
import { runStages } from './stages.js';
import { currentFamily } from './sources.js';
import { PageTimer, secondsLeft, formatDuration } from './desktop.js';

let pageTimer = null;  // the pages' cost beyond the pause
let retryTimer = null;

export function setRunning(running) {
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

// A run this page starts: nothing of it is known yet.
export function runStarted() {
  runStages.reset();
  state.startedAt = Date.now();
  pageTimer = new PageTimer();
  $('fetched').textContent = '—';
}

// A run found running (a page opened or reloaded during it): its progress so far, as the
// program keeps it.
export function runFollowed(run) {
  runStages.reset(run.progress || []);
  state.startedAt = Date.now() - (run.elapsed || 0) * 1000;
  $('fetched').textContent = run.address || '—';
  pageTimer = new PageTimer();
  if (run.retryLeft) showRetry(run.retryLeft);
}

// Where the run stands: {stage, done, total} of its current stage.
export function stageProgress(view) {
  runStages.apply(view);
  updateProgress();
}

// A page was fetched from `address`: a retry pause before it is over.
export function pageFetched(address) {
  if (pageTimer) pageTimer.fetched(Date.now(), state.waitInForce);
  clearRetry();
  $('fetched').textContent = address;
}

// One bar for the whole run. A site run reads the line page, then one page per station, then
// one per train: the stations are known from the chosen line, the trains once the station pages
// are read. The counts are the program's stages (stages.js).
export function updateProgress() {
  const stations = runStages.of('siteStations'), trains = runStages.of('siteTrains');
  let total = runStages.total;
  const siteRun = currentFamily() === 'ekitan';
  if (siteRun && state.running) {
    if (!stations && state.stationCount) total += state.stationCount;
    if (!runStages.has('siteLine')) total += 1;
  }
  const done = runStages.done;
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
  $('counts').textContent = state.running || done ? counts.join('・') : '';

  let remaining = '';
  if (state.running && siteRun && state.waitInForce) {
    const left = Math.max(total - done, 0);
    const elapsed = (Date.now() - state.startedAt) / 1000;
    if (!pageTimer) pageTimer = new PageTimer();
    const leftSeconds = secondsLeft(pageTimer, left, state.waitInForce, state.retryEnd);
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

export function showRetry(seconds) {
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

export function clearRetry() {
  clearInterval(retryTimer);
  retryTimer = null;
  state.retryEnd = 0;
  $('retry').hidden = true;
  $('retry').textContent = '';
}
