// The GTFS feed's panel: the .zip chosen in the file input is sent to the program (POST
// /upload/feed, streamed to a file of the program's naming), then its lines and the dates its
// calendars cover are read (getGtfsFeed), and the conversion names the upload by its id.

import { $ } from './dom.js';
import { call, CallError } from './calls.js';
import { addParameters } from './convert.js';
import { showError } from './results.js';

let upload = null;  // the id the program answered for the file sent
const dates = [];   // the dates added to the run (YYYY-MM-DD), in the order chosen
let sending = null; // the request on its way
let choice = 0;     // the file chosen last: what an older choice finds later is dropped

const dashed = (d) => d.slice(0, 4) + '-' + d.slice(4, 6) + '-' + d.slice(6, 8);

function info(text) { $('gtfsInfo').textContent = text; }

// Sends the file as the upload's body; resolves to the program's answer, rejects with its error.
function send(file) {
  return new Promise((resolve, reject) => {
    const request = new XMLHttpRequest();
    sending = request;
    request.open('POST', '/upload/feed');
    request.upload.onprogress = (e) => {
      if (e.lengthComputable) info('送信中… ' + Math.floor((e.loaded / e.total) * 100) + '%');
    };
    request.onloadend = () => { if (sending === request) sending = null; };
    request.onload = () => {
      let answer = {};
      try { answer = JSON.parse(request.responseText); } catch (e) { /* not JSON */ }
      if (request.status === 200 && answer.upload) resolve(answer);
      else reject(new CallError(answer.error || ('HTTP ' + request.status), false));
    };
    request.onerror = () => reject(new CallError('ファイルを送れませんでした。大きすぎないか、Kestrune が動いているか確かめてください。', false));
    request.onabort = () => reject(new CallError('送信を止めました。', false));
    request.send(file);
  });
}

function showDates() {
  const list = $('gtfsDates');
  list.replaceChildren();
  for (const [i, d] of dates.entries()) {
    const remove = document.createElement('button');
    remove.type = 'button';
    remove.textContent = '×';
    remove.title = d + ' を外す';
    remove.addEventListener('click', () => { dates.splice(i, 1); showDates(); });
    const item = document.createElement('li');
    item.append(d + ' ', remove);
    list.append(item);
  }
}

function resetFeed() {
  upload = null;
  const line = $('gtfsLine');
  line.replaceChildren(new Option('— フィードを選んでください —', ''));
  line.disabled = true;
  $('gtfsDate').min = '';
  $('gtfsDate').max = '';
  $('gtfsRange').textContent = '';
}

async function chooseFeed() {
  const mine = ++choice;
  if (sending) sending.abort();
  resetFeed();
  const file = $('gtfsFile').files[0];
  if (!file) { info('ファイルが選ばれていません。'); return; }
  try {
    // The program refuses a file past its bound anyway; told here, it is not sent at all.
    const view = await call('getSettings');
    if (mine !== choice) return;
    const limit = view.uploadMebibytes * 1024 * 1024;
    if (file.size > limit) {
      info('ファイルが大きすぎます。');
      showError('ファイルが大きすぎます (' + view.uploadMebibytes + ' MiB まで。設定の「送れる GTFS フィードの大きさ」で変えられます)');
      return;
    }
    const sent = await send(file);
    if (mine !== choice) return;
    info(file.name + ' (' + sent.bytes.toLocaleString('ja-JP') + ' バイト) を読み込んでいます…');
    const feed = await call('getGtfsFeed', sent.upload);
    if (mine !== choice) return;
    upload = sent.upload;
    const line = $('gtfsLine');
    line.replaceChildren();
    for (const [id, name, , trips] of feed.lines) line.add(new Option(name + ' (' + trips + ' 便)', id));
    line.disabled = feed.lines.length === 0;
    if (feed.firstDate && feed.lastDate) {
      const first = dashed(feed.firstDate);
      const last = dashed(feed.lastDate);
      $('gtfsDate').min = first;
      $('gtfsDate').max = last;
      $('gtfsRange').textContent = 'フィードの日付: ' + first + ' 〜 ' + last;
      const chosen = $('gtfsDate').value;
      if (!chosen || chosen < first || chosen > last) $('gtfsDate').value = first;
    }
    info(file.name + ': ' + feed.origin + '、路線 ' + feed.lines.length + ' 本');
  } catch (e) {
    if (mine !== choice) return;  // a newer choice is on its way
    info('フィードを読めませんでした。');
    if (!e.reported) showError(e.message);
  }
}

function addDate() {
  const d = $('gtfsDate').value;
  if (!d) return;
  if (!dates.includes(d)) dates.push(d);
  showDates();
}

addParameters('gtfs', () => {
  if (!upload) throw new Error('GTFS フィードの ZIP ファイルを選んでください。');
  if (!$('gtfsLine').value) throw new Error('路線を選んでください。');
  const chosen = dates.length ? dates : [$('gtfsDate').value].filter((d) => d);
  if (!chosen.length) throw new Error('日付を選んでください。');
  return { upload, lineId: $('gtfsLine').value, dates: chosen.map((d) => d.replaceAll('-', '')) };
});

$('gtfsFile').addEventListener('change', chooseFeed);
$('gtfsAddDate').addEventListener('click', addDate);
if ($('gtfsFile').files.length) chooseFeed();
