// The 「設定」 panel: edits the settings file through getSettings / saveSettings. A consumer key
// is write-only: the program never sends one back, the panel shows 「設定済み」 and a button to
// enter a new key. The open-data endpoints are the sources of the program's table whose family is
// "odpt", each with its address, key and connection test.

import { $, element } from './dom.js';
import { call } from './calls.js';
import { sourceTable } from './sources.js';
import { withoutKind } from './desktop.js';

const endpointNames = [];  // the endpoints' names, in the table's order, once their boxes are on the panel

// The program's messages without the kind name in front ("使い方の誤り: ...").
const plainMessage = withoutKind;

function textRow(id, label, hint) {
  const input = element('input', { id, type: 'text', spellcheck: false, autocomplete: 'off' });
  const row = element('div', { className: 'row' }, element('label', { htmlFor: id, textContent: label }), input);
  if (!hint) return row;
  return element('div', {}, row, element('p', { className: 'hint fieldHint', id: id + 'Hint', textContent: hint }));
}

// One open-data endpoint: its address, its key (write-only) and the connection test.
function endpointBox(name, title) {
  const box = element('fieldset', { className: 'endpointBox' }, element('legend', { textContent: title }),
    textRow('setBase_' + name, 'アドレス (…/api/v4/)'));
  const key = element('input', { id: 'setKey_' + name, type: 'password', autocomplete: 'new-password', spellcheck: false,
    placeholder: '64 文字の小文字 16 進数' });
  key.dataset.endpoint = name;
  const state = element('span', { id: 'keyState_' + name, className: 'keyState' });
  const replace = element('button', { type: 'button', id: 'replaceKey_' + name, textContent: 'キーを入れ替える' });
  replace.addEventListener('click', () => { key.hidden = false; replace.hidden = true; key.focus(); });
  box.append(element('div', { className: 'row' },
    element('label', { htmlFor: 'setKey_' + name, textContent: 'コンシューマーキー' }), state, replace, key));
  // The connection test asks the endpoint for its operators with the settings saved.
  const test = element('button', { type: 'button', id: 'testEndpoint_' + name, textContent: '保存した設定で接続を確かめる' });
  const result = element('span', { id: 'testResult_' + name, className: 'hint', role: 'status' });
  test.addEventListener('click', async () => {
    result.textContent = '確かめています…';
    try {
      const operators = await call('getODPTOperatorList', name);
      result.textContent = '接続できました (事業者 ' + operators.length + ' 件)。';
    } catch (e) {
      result.textContent = '接続できませんでした: ' + plainMessage(e.message);
    }
  });
  box.append(element('div', { className: 'row' }, test, result));
  return box;
}

function buildPanel() {
  const dialog = element('dialog', { id: 'settingsPanel', className: 'settingsPanel' });
  dialog.setAttribute('aria-labelledby', 'settingsTitle');
  const form = element('form', { id: 'settingsForm', method: 'dialog', noValidate: true });
  form.append(
    element('h2', { id: 'settingsTitle', textContent: '設定' }),
    element('p', { className: 'hint' }, '編集するファイル: ', element('code', { id: 'settingsFile' })),
    element('p', { id: 'settingsFileProblem', className: 'settingsProblem', hidden: true }),
  );
  const site = element('fieldset', {}, element('legend', { textContent: '駅探' }),
    textRow('setSiteBaseUrl', 'サイトのアドレス'),
    textRow('setInfoPageUrl', '情報ページのアドレス', 'リクエストの User-Agent に書かれるページ'));
  form.append(site);
  const output = element('fieldset', {}, element('legend', { textContent: 'ファイルとキャッシュ' }),
    textRow('setOutputFolder', '出力先フォルダー', '空欄のときは下の「今の出力先」の既定のフォルダー。コマンドラインの --dir はこの設定より優先されます。'),
    element('p', { className: 'hint', id: 'outputFolderInForce' }),
    textRow('setPageCacheFolder', 'ページのキャッシュ'),
    (() => {
      const mb = element('input', { id: 'setPageCacheMegabytes', type: 'number', min: 0, step: 50 });
      return element('div', { className: 'row' }, element('label', { htmlFor: 'setPageCacheMegabytes', textContent: 'キャッシュの大きさ (MB)' }), mb);
    })(),
    (() => {
      const mib = element('input', { id: 'setUploadMebibytes', type: 'number', min: 0, step: 64 });
      return element('div', { className: 'row' }, element('label', { htmlFor: 'setUploadMebibytes', textContent: '送れる GTFS フィードの大きさ (MiB)' }), mib);
    })(),
    (() => {
      const select = element('select', { id: 'setPageWindow' },
        element('option', { value: 'app', textContent: 'Edge か Chrome の専用ウィンドウ (なければ既定のブラウザー)' }),
        element('option', { value: 'browser', textContent: '既定のブラウザー' }));
      return element('div', { className: 'row' }, element('label', { htmlFor: 'setPageWindow', textContent: 'ページを開くウィンドウ' }), select);
    })());
  form.append(output);
  // The endpoints come between the site and the files, once the program's table has come.
  const added = sourceTable().then((rows) => {
    for (const [name, title, family] of rows) {
      if (family !== 'odpt') continue;
      output.before(endpointBox(name, title));
      endpointNames.push(name);
    }
  }, () => { /* the page shows the table's failure */ });
  form.append(
    element('div', { className: 'doneActions settingsActions' },
      element('button', { type: 'submit', id: 'saveSettings', className: 'primary', textContent: '保存' }),
      element('button', { type: 'button', id: 'closeSettings', textContent: '閉じる' }),
      element('span', { id: 'settingsSaved', className: 'hint', role: 'status' }),
      element('p', { id: 'settingsError', className: 'settingsProblem', role: 'alert', tabIndex: -1, hidden: true })));
  dialog.append(form);
  form.addEventListener('submit', (e) => { e.preventDefault(); save(); });
  dialog.querySelector('#closeSettings').addEventListener('click', () => dialog.close());
  return { dialog, added };
}

let shown = null;  // the last view from the program

function showView(view) {
  shown = view;
  $('settingsFile').textContent = view.file || '(なし)';
  const problems = Object.values(view.problems || {});
  const fileProblem = view.fileProblem ? [view.fileProblem + ' 保存すると、今のファイルは .broken-日時 を付けた名前で残します。'] : [];
  $('settingsFileProblem').textContent = [...fileProblem, ...problems].join('\n');
  $('settingsFileProblem').hidden = fileProblem.length + problems.length === 0;
  $('setSiteBaseUrl').value = view.siteBaseUrl || '';
  $('setInfoPageUrl').value = view.infoPageUrl || '';
  for (const name of endpointNames) {
    const ep = (view.endpoints || {})[name] || {};
    $('setBase_' + name).value = ep.baseUrl || '';
    const key = $('setKey_' + name);
    key.value = '';
    key.hidden = !!ep.keySet;
    $('replaceKey_' + name).hidden = !ep.keySet;
    $('keyState_' + name).textContent = ep.keySet ? '設定済み' : '未設定';
  }
  $('setOutputFolder').value = view.outputFolder || '';
  $('setOutputFolder').placeholder = '空欄: ' + (view.defaultOutputFolder || '');
  $('outputFolderInForce').textContent = view.outputFolderFixed
    ? '--dir で指定された ' + view.outputFolderInForce + ' に書き出します (この設定より優先されます)。'
    : '今の出力先: ' + view.outputFolderInForce;
  $('setPageCacheFolder').value = view.pageCacheFolder || '';
  $('setPageCacheFolder').placeholder = '空欄: ' + (view.defaultPageCacheFolder || '保存しない');
  $('setPageCacheMegabytes').value = String(view.pageCacheMegabytes);
  $('setUploadMebibytes').value = String(view.uploadMebibytes);
  $('setPageWindow').value = view.pageWindow || 'app';
}

function changes() {
  const text = (id) => $(id).value.trim();
  const endpoints = {};
  for (const name of endpointNames) {
    endpoints[name] = { baseUrl: text('setBase_' + name) };
    const key = text('setKey_' + name);
    if (key) endpoints[name].consumerKey = key;
  }
  const mb = $('setPageCacheMegabytes').value.trim();
  const upload = $('setUploadMebibytes').value.trim();
  return {
    siteBaseUrl: text('setSiteBaseUrl'),
    infoPageUrl: text('setInfoPageUrl'),
    outputFolder: text('setOutputFolder'),
    pageCacheFolder: text('setPageCacheFolder'),
    pageCacheMegabytes: mb === '' ? null : Number(mb),
    uploadMebibytes: upload === '' ? null : Number(upload),
    pageWindow: $('setPageWindow').value,
    endpoints,
  };
}

async function save() {
  $('settingsError').hidden = true;
  $('settingsSaved').textContent = '';
  const keyField = [...document.querySelectorAll('#settingsPanel input[type=password]')].find((k) => k.value.trim());
  const key = keyField ? keyField.value.trim() : '';
  // The form is checked here as well, so that a key of the wrong form never leaves the page.
  if (key && !/^[0-9a-f]{64}$/.test(key)) {
    showSaveError('コンシューマーキーは 64 文字の小文字 16 進数 (0-9, a-f) です。', keyField);
    return;
  }
  try {
    const view = await call('saveSettings', changes());
    showView(view);
    const kept = view.keptBroken ? ' 読めなかった元のファイルは ' + view.keptBroken + ' として残しました。' : '';
    $('settingsSaved').textContent = '保存しました。' + kept;
    window.dispatchEvent(new CustomEvent('kestrune:settings', { detail: view }));
  } catch (e) {
    showSaveError(plainMessage(e.message));
  }
}

function showSaveError(text, field) {
  $('settingsError').textContent = text;
  $('settingsError').hidden = false;
  (field || $('settingsError')).focus?.();
}

let endpointsAdded = Promise.resolve();

async function open(focusId) {
  const dialog = $('settingsPanel');
  await endpointsAdded;
  $('settingsError').hidden = true;
  $('settingsSaved').textContent = '';
  try {
    showView(await call('getSettings'));
  } catch (e) {
    showSaveError(plainMessage(e.message));
  }
  if (!dialog.open) dialog.showModal();
  if (focusId) $(focusId).focus();
}

// A failed write into a folder that takes no file: the error offers the panel.
function offerOutputFolder() {
  const text = $('errorText').textContent;
  const wanted = /「出力先フォルダー」/.test(text);
  let button = $('setOutputFromError');
  if (wanted && !button) {
    button = element('button', { type: 'button', id: 'setOutputFromError', textContent: '出力先フォルダーを設定する' });
    button.addEventListener('click', () => open('setOutputFolder'));
    $('dismissError').before(button);
  }
  if (button) button.hidden = !wanted;
}

// Problems of the settings file found at start are shown on the page, not only in a console.
async function announceProblems() {
  let view;
  try { view = await call('getSettings'); } catch (e) { return; }
  const problems = [view.fileProblem, ...Object.values(view.problems || {})].filter(Boolean);
  if (!problems.length) return;
  const note = element('p', { id: 'settingsNotice', className: 'settingsProblem', role: 'alert' },
    '設定ファイル ' + view.file + ' に問題があります: ' + problems.join(' / ') + ' ',
    element('button', { type: 'button', textContent: '設定を開く', onclick: () => open() }));
  document.querySelector('main').prepend(note);
}

function setUp() {
  const { dialog, added } = buildPanel();
  document.body.append(dialog);
  endpointsAdded = added;
  const button = element('button', { type: 'button', id: 'openSettings', className: 'settingsButton', textContent: '設定' });
  button.addEventListener('click', () => open());
  document.querySelector('.top').append(button);
  new MutationObserver(offerOutputFolder).observe($('errorText'), { childList: true, characterData: true, subtree: true });
  window.addEventListener('kestrune:settings', () => $('settingsNotice')?.remove());
  announceProblems();
}

setUp();
