// The page's help for people at the desk: what a failure means for what was being done, the time
// a run still needs, the retry of a list and its cancel, and codes typed as an input method gives
// them.

import { LIST_OPERATIONS } from './calls.js';

// ---- codes as typed ------------------------------------------------------------------------------

// Full-width ASCII forms (「４１」 from an input method) and the ideographic space as ASCII.
export function narrowWidth(text) {
  return String(text).replace(/[\uff01-\uff5e]/g, (c) => String.fromCharCode(c.charCodeAt(0) - 0xfee0))
    .replace(/\u3000/g, ' ');
}

// The area code as the site takes it, or a message saying what is expected.
export function areaCode(typed) {
  const code = narrowWidth(typed).trim();
  if (!/^[0-9]+$/.test(code)) {
    return { code, problem: code === '' ? 'エリアコードを入力してください。'
      : 'エリアコードは数字です (入力: ' + code + ')。駅探の路線一覧のアドレス …/timetable/railway/area/10 の 10 の部分を入れてください。' };
  }
  return { code, problem: '' };
}

// ---- what a failure means ----------------------------------------------------------------------------

// The program's kinds of failure as its error texts name them ("入力エラー: ..."), by kind.
export const ERROR_KINDS = {
  usage: '使い方の誤り', input: '入力エラー', file: 'ファイルエラー', network: '通信エラー',
  service: 'サービスエラー', cancelled: '中止', internal: '内部エラー',
};
const KIND_PREFIX = new RegExp('^(' + Object.values(ERROR_KINDS).join('|') + '): ');

// The kind of a program's error text ("usage", ...), or '' when it names none.
export function errorKind(text) {
  const m = KIND_PREFIX.exec(String(text || ''));
  return m ? Object.keys(ERROR_KINDS).find((k) => ERROR_KINDS[k] === m[1]) : '';
}

// The message of a program's error text without the kind's name in front.
export function withoutKind(text) {
  return String(text || '').replace(KIND_PREFIX, '').trim();
}

// [title, help] for a failure of `operation` (a list or the conversion, getTrainData) of a source of
// `family`; null when no plain explanation fits. A hint names only what played a part in the work
// that failed: the date only for a conversion from the site, the line only when a line is missing.
export function explainError(text, operation, family) {
  const status = /HTTP (?:Error )?(\d{3})|Error code:\s*(\d{3})/.exec(text);
  const code = status ? Number(status[1] || status[2]) : 0;
  if (code === 404 || code === 410) {
    const title = 'ページが見つかりません (' + code + ')。';
    if (operation === 'getEkitanLineList') return [title, 'エリアコードが正しいか確かめてください (駅探の路線一覧のアドレスの末尾の数字です)。'];
    if (operation === 'getEkitanSectionList') return [title, 'この路線のページがありません。路線一覧を取り直してください。'];
    if (operation === 'getODPTOperatorList' || operation === 'getODPTRailwayList') {
      return [title, 'オープンデータのアドレス (設定の baseUrl) が正しいか確かめてください。'];
    }
    if (family === 'ekitan') {
      return [title, 'この日付の時刻表がないか、路線コード・区間が変わった可能性があります。日付を今日に近い日にするか、路線一覧を取り直してください。'];
    }
    return [title, 'アドレスのページがありません。設定のアドレスを確かめてください。'];
  }
  if (code === 401 || code === 403) {
    return ['アクセスを拒否されました (' + code + ')。', family === 'odpt' || /^getODPT/.test(operation)
      ? 'オープンデータのコンシューマーキーが正しくないか、期限が切れている可能性があります。設定ファイルの consumerKey を確かめてください。'
      : 'サイトに断られました。しばらくしてからもう一度試してください。'];
  }
  if (code >= 500) return ['サーバーの障害です (' + code + ')。', 'しばらくしてからもう一度試してください。'];
  if (/ホスト名が見つかりません|http:\/\/ か https:\/\/ で始まっていません/.test(text)) {
    return ['アドレスが正しくありません。', '設定ファイルのアドレス (siteBaseUrl、baseUrl) のつづりを確かめてください。'];
  }
  if (/に接続できません|への接続が時間切れ|安全な接続|Connection refused|Could not connect|Couldn't connect|timed out|Timeout/i.test(text)) {
    return ['接続できませんでした。', 'インターネットへの接続と、設定ファイルのアドレスを確かめてください。しばらくしてからもう一度試してください。'];
  }
  const missing = /(\S+) のデータが存在しません。/.exec(text);
  if (missing) {
    if (/^odpt\.Railway:/.test(missing[1])) {
      return ['路線が見つかりません。', '選んだ路線はこのエンドポイントにありません。事業者と路線の一覧を取り直してください。'];
    }
    if (/^odpt\.Operator:/.test(missing[1])) {
      return ['事業者が見つかりません。', '選んだ事業者はこのエンドポイントにありません。事業者の一覧を取り直してください。'];
    }
    return ['路線のデータの一部がありません。', missing[1] + ' のデータがオープンデータにありません。データが欠けているか、更新中の可能性があります。しばらくしてからもう一度試してください。'];
  }
  if (/trainNoReplace|正規表現|置換/.test(text)) {
    return ['列車番号の置換の書き方に誤りがあります。', '「列車番号の置換」の検索 (正規表現) と置換後 (\\1 などの参照) を確かめてください。'];
  }
  if (/他の路線を取得中です。/.test(text)) return ['別の変換が実行中です。', '終わるのを待つか、中止してから始めてください。'];
  if (/jsonData|JSON の map \(TrainData\)/.test(text)) {
    return ['JSON ファイルを読めませんでした。', 'Kestrune が書き出した .json など、TrainData の JSON ファイルを選んでください。'];
  }
  if (errorKind(text) === 'usage') return ['設定が足りないか、正しくありません。', 'README の「設定」を見て settings.json を確かめてください。'];
  if (LIST_OPERATIONS.has(operation)) return ['一覧を取得できませんでした。', ''];
  return null;
}

// ---- the time a run still needs ------------------------------------------------------------------

export function formatDuration(seconds) {
  seconds = Math.max(0, Math.round(seconds));
  if (seconds < 60) return seconds + ' 秒';
  const m = Math.floor(seconds / 60), s = seconds % 60;
  if (m < 60) return m + ' 分 ' + s + ' 秒';
  return Math.floor(m / 60) + ' 時間 ' + (m % 60) + ' 分';
}

// What the pages cost beyond the pause: the time between two fetches less the pause in force and
// any retry pause between them, averaged. Kept apart from the pause, so that a changed pause or a
// retry's long wait does not distort the estimate.
export class PageTimer {
  constructor() { this.reset(Date.now()); }
  reset(now) {
    this.last = now;
    this.overhead = 0;
    this.samples = 0;
    this.retrySeconds = 0;
  }
  // A retry pause of `seconds` began.
  retry(seconds) { this.retrySeconds += seconds; }
  // A page was fetched at `now` (milliseconds) with `pause` seconds before it.
  fetched(now, pause) {
    const seconds = (now - this.last) / 1000 - this.retrySeconds;
    this.last = now;
    this.retrySeconds = 0;
    if (!(pause > 0) || seconds < 0) return;
    this.overhead += Math.max(0, seconds - pause);
    this.samples += 1;
  }
  // Seconds per page from now on.
  perPage(pause) { return pause + (this.samples ? this.overhead / this.samples : 0); }
}

// Seconds left for `pagesLeft` pages at `pause` seconds each, plus what is left of a retry pause
// (retryEnd, Date.now() form; 0 for none).
export function secondsLeft(timer, pagesLeft, pause, retryEnd, now = Date.now()) {
  const waiting = retryEnd > now ? (retryEnd - now) / 1000 : 0;
  return waiting + Math.max(pagesLeft, 0) * timer.perPage(pause);
}

// ---- the retry and cancel of a list ----------------------------------------------------------------

let listRetryTimer = null;
export function showListRetry(seconds) {
  const box = document.getElementById('listRetry');
  const end = Date.now() + seconds * 1000;
  const tick = () => {
    const left = Math.ceil((end - Date.now()) / 1000);
    box.textContent = left > 0 ? '一覧の取得: 接続できませんでした。あと ' + formatDuration(left) + 'でもう一度試みます。'
      : '一覧の取得: もう一度接続しています…';
  };
  tick();
  box.hidden = false;
  clearInterval(listRetryTimer);
  listRetryTimer = setInterval(tick, 1000);
}
export function clearListRetry(note = '') {
  clearInterval(listRetryTimer);
  listRetryTimer = null;
  const box = document.getElementById('listRetry');
  box.textContent = note;
  box.hidden = note === '';
}
// The list's own 中止 shows while lists are being fetched.
export function showListCancel(inFlight) {
  const button = document.getElementById('cancelList');
  button.hidden = inFlight === 0;
  button.disabled = false;
}

// ---- what a run converts ------------------------------------------------------------------------------

// "駅探: みなと線 (2024-04-15) → OuDiaSecond" from the run's description.
export function runDescription(what) {
  if (!what) return '';
  const p = what.params || {};
  let text = (what.displayName || what.source || '') + ': ';
  if (p.lineName) text += p.lineName;
  else if (p.lineId) text += p.lineId;
  else text += 'JSON ファイル';
  if (p.inputDate && /^\d{8}$/.test(p.inputDate)) {
    text += ' (' + p.inputDate.slice(0, 4) + '-' + p.inputDate.slice(4, 6) + '-' + p.inputDate.slice(6) + ')';
  }
  return text + ' → ' + (what.output || '');
}

// For the page's own tests and the console.
window.kestruneDesk = {
  narrowWidth, areaCode, explainError, PageTimer, secondsLeft, showListRetry, clearListRetry, showListCancel,
  runDescription,
};
