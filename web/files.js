// The files written in this run of the program, each with 「開く」 and 「フォルダーを開く」. The
// program keeps the list; the page names a file by its number there, never by a path.

import { $ } from './dom.js';
import { call } from './calls.js';
import { guarded } from './results.js';

function render(files) {
  const box = $('writtenFiles');
  const list = $('writtenFileList');
  box.hidden = files.length === 0;
  list.replaceChildren(...files.map((f) => {
    const item = document.createElement('li');
    const name = Object.assign(document.createElement('span'), { className: 'fileName', textContent: f.name, title: f.folder });
    const open = Object.assign(document.createElement('button'), { type: 'button', textContent: '開く' });
    const folder = Object.assign(document.createElement('button'), { type: 'button', textContent: 'フォルダーを開く' });
    open.addEventListener('click', () => guarded(() => call('openWrittenFile', f.id)));
    folder.addEventListener('click', () => guarded(() => call('openWrittenFolder', f.id)));
    item.dataset.id = String(f.id);
    item.append(name, ' ', open, ' ', folder);
    return item;
  }));
}

async function refresh() {
  try { render(await call('getWrittenFiles')); } catch (e) { /* the program has gone */ }
}

function setUp() {
  // Beside the choices, not in the status box, which stays small at the bottom of the window.
  const box = document.createElement('fieldset');
  box.id = 'writtenFiles';
  box.className = 'writtenFiles';
  box.hidden = true;
  box.append(Object.assign(document.createElement('legend'), { textContent: 'この実行で書き出したファイル' }),
    Object.assign(document.createElement('ul'), { id: 'writtenFileList' }));
  $('waitBox').after(box);
  // A new file is shown by the result box; the list follows it.
  new MutationObserver(refresh).observe($('writtenPath'), { childList: true, characterData: true, subtree: true });
  refresh();
}

setUp();
