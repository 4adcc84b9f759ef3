// Long lists the user can work with: a search box above each long chooser (lines, operators,
// railways) that hides the entries not matching, railways and operators in the service's order
// or by name, and a line code of the site typed directly.

import { $ } from './dom.js';
import { state } from './state.js';
import { showError } from './results.js';

// Text as it is compared: width and case folded (an IME gives ｷﾞﾌ or ＪＲ), katakana as hiragana.
function folded(text) {
  return String(text).normalize('NFKC').toLowerCase()
    .replace(/[\u30a1-\u30f6]/g, (c) => String.fromCharCode(c.charCodeAt(0) - 0x60));
}

const collator = new Intl.Collator('ja', { numeric: true });
const arranging = new WeakSet();  // choosers being reordered here (their own mutations are ignored)

// Hides the entries that do not hold the search text (the chosen one always stays).
function filter(select) {
  const box = $(select.id + 'Filter');
  const wanted = folded(box.value.trim());
  let shown = 0;
  for (const option of select.options) {
    if (option.value === '') continue;
    const match = !wanted || folded(option.textContent + ' ' + option.value).includes(wanted);
    option.hidden = !match && option.value !== select.value;
    if (match) shown += 1;
  }
  const count = $(select.id + 'Count');
  const total = [...select.options].filter((o) => o.value !== '').length;
  count.textContent = wanted ? shown + ' / ' + total + ' 件' : (total ? total + ' 件' : '');
  box.closest('.listTools').hidden = total === 0;  // nothing to search yet
}

// The service's order (as it came), or by name.
function arrange(select) {
  const order = $(select.id + 'Order');
  if (!order) return;
  const entries = [...select.options].filter((o) => o.value !== '');
  entries.forEach((o, i) => { if (o.dataset.order === undefined) o.dataset.order = String(i); });
  const byName = order.value === 'name';
  const sorted = [...entries].sort((a, b) => (byName
    ? collator.compare(a.textContent, b.textContent)
    : Number(a.dataset.order) - Number(b.dataset.order)));
  if (sorted.every((o, i) => o === entries[i])) return;
  const value = select.value;
  arranging.add(select);
  for (const option of sorted) select.append(option);
  select.value = value;
  queueMicrotask(() => arranging.delete(select));
}

function addSearch(selectId, label, sortable) {
  const select = $(selectId);
  const row = select.closest('.row');
  const box = Object.assign(document.createElement('input'), {
    type: 'search', id: selectId + 'Filter', className: 'listFilter', placeholder: '名前で絞り込む', autocomplete: 'off',
  });
  box.setAttribute('aria-label', label);
  box.addEventListener('input', () => filter(select));
  // Enter picks the first entry shown.
  box.addEventListener('keydown', (e) => {
    if (e.key !== 'Enter' || e.isComposing) return;
    e.preventDefault();
    const first = [...select.options].find((o) => o.value !== '' && !o.hidden);
    if (first && first.value !== select.value) {
      select.value = first.value;
      select.dispatchEvent(new Event('change'));
    }
  });
  const extra = document.createElement('div');
  extra.className = 'row listTools';
  extra.append(box);
  if (sortable) {
    const order = document.createElement('select');
    order.id = selectId + 'Order';
    order.className = 'listOrder';
    order.setAttribute('aria-label', '並び順');
    order.append(new Option('サービスの順', 'service'), new Option('名前順', 'name'));
    const stored = JSON.parse(localStorage.getItem('kestrune.listOrder') || '{}');
    if (stored[selectId]) order.value = stored[selectId];
    order.addEventListener('change', () => {
      const all = JSON.parse(localStorage.getItem('kestrune.listOrder') || '{}');
      all[selectId] = order.value;
      localStorage.setItem('kestrune.listOrder', JSON.stringify(all));
      arrange(select);
    });
    extra.append(order);
  }
  extra.append(Object.assign(document.createElement('span'), { id: selectId + 'Count', className: 'hint' }));
  extra.hidden = true;
  row.before(extra);
  // A new list (filled by main.js) is arranged and filtered at once.
  new MutationObserver(() => {
    if (arranging.has(select)) return;
    arrange(select);
    filter(select);
  }).observe(select, { childList: true });
}

// A line code of the site typed directly: chosen as if it were in the line list.
function addLineCode() {
  const row = $('lineSelect').closest('.row');
  const line = document.createElement('div');
  line.className = 'row';
  const input = Object.assign(document.createElement('input'), {
    type: 'text', id: 'lineCodeInput', inputMode: 'latin', autocomplete: 'off', spellcheck: false, placeholder: '例: 1234',
  });
  const label = Object.assign(document.createElement('label'), { htmlFor: 'lineCodeInput', textContent: '路線コードを直接入力' });
  const button = Object.assign(document.createElement('button'), { type: 'button', id: 'useLineCode', textContent: 'この路線を使う' });
  const use = () => {
    const code = input.value.normalize('NFKC').trim();
    if (!/^[A-Za-z0-9_-]+$/.test(code)) {
      showError('路線コードは半角の英数字です (受け取った値: ' + (code || '空欄') + ')。駅探の路線のページのアドレスの最後の部分を入れてください。');
      return;
    }
    const select = $('lineSelect');
    let option = [...select.options].find((o) => o.value === code);
    if (!option) {
      option = new Option(code, code);
      option.dataset.typed = 'true';
      select.add(option);
    }
    select.disabled = false;
    select.value = code;
    select.dispatchEvent(new Event('change'));
  };
  button.addEventListener('click', use);
  input.addEventListener('keydown', (e) => { if (e.key === 'Enter' && !e.isComposing) { e.preventDefault(); use(); } });
  line.append(label, input, button);
  row.after(line);
  // A typed line is named after its main section once the site has answered.
  new MutationObserver(() => {
    const select = $('lineSelect');
    const chosen = select.options[select.selectedIndex];
    if (chosen && chosen.dataset.typed && state.mainSection) chosen.textContent = state.mainSection;
  }).observe($('sectionSelect'), { childList: true });
}

function setUp() {
  addSearch('lineSelect', '路線を絞り込む', false);
  addSearch('operatorSelect', '事業者を絞り込む', true);
  addSearch('railwaySelect', '路線を絞り込む', true);
  addLineCode();
}

setUp();
