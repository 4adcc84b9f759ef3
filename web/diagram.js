// The diagram panel: shows the train diagram that the program draws (the same SVG as
// `kestrune diagram`) of every written file and of any diagram file the user opens, with a dia
// chooser, zoom and panning on the time axis, a train's times on hover or tap, a type legend and
// saving the picture. Zoom and pan change the SVG's viewBox only; every train stays in the SVG.

import { call } from './calls.js';
import { element as el } from './dom.js';

const DAY = 24 * 3600;
const ZOOMS = [1, 3, 6, 24];  // hours shown by the zoom buttons
const MIN_SPAN = 20 * 60;     // the closest zoom: 20 minutes across
const HIT_PIXELS = 10;        // how far from a train a pointer may be to pick it
const MIN_HEIGHT = 240;       // a line of few stations is stretched to this height (pixels)
const LABEL_PIXELS = 46;      // the least room for one time label

const view = {
  data: null,       // the program's answer (svg, stations, types, ...)
  id: null,         // the opened document, for the other dias
  name: '',         // the file's name, for saving
  start: 0,         // seconds after KitenJikoku at the left edge
  span: DAY,        // seconds across
  trains: [],       // [{element, direction, train, number, name, type, points: [[x, y], ...]}]
  svg: null,
  yScale: 1,
};

// ---- the panel -------------------------------------------------------------------------------

const panel = document.getElementById('diagram');
const fileInput = el('input', { type: 'file', accept: '.oud,.oud2', id: 'diagramFile', className: 'visuallyHidden', tabIndex: -1 });
fileInput.setAttribute('aria-hidden', 'true');
const openButton = el('button', { type: 'button', id: 'diagramOpen', textContent: 'ダイヤグラムファイルを開く' });
const diaSelect = el('select', { id: 'diagramDia', disabled: true });
const zoomButtons = ZOOMS.map((h) => el('button', { type: 'button', textContent: h + ' 時間', className: 'zoom' }));
zoomButtons.forEach((b, i) => { b.dataset.hours = ZOOMS[i]; b.setAttribute('aria-pressed', 'false'); });
const saveButton = el('button', { type: 'button', id: 'diagramSave', textContent: '画像を保存', disabled: true });
const title = el('span', { id: 'diagramTitle', className: 'diagramTitle' });
const note = el('p', { id: 'diagramNote', className: 'hint', hidden: true });
note.setAttribute('role', 'status');
const axis = el('div', { className: 'diagramAxis' });
axis.setAttribute('aria-hidden', 'true');
const names = el('div', { className: 'diagramNames' });
const host = el('div', { className: 'diagramHost', id: 'diagramHost' });
const plotColumn = el('div', { className: 'diagramPlot' }, host);
const scroller = el('div', { className: 'diagramScroll', tabIndex: 0, id: 'diagramScroll' },
  el('div', { className: 'diagramCorner' }), axis, names, plotColumn);
scroller.setAttribute('aria-label', 'ダイヤグラム (← → で時間を移動、+ − で拡大・縮小)');
const legend = el('ul', { className: 'diagramLegend', id: 'diagramLegend' });
legend.setAttribute('aria-label', '種別');
const tip = el('div', { className: 'diagramTip', id: 'diagramTip', hidden: true });
tip.setAttribute('role', 'tooltip');
const empty = el('p', { className: 'hint', id: 'diagramEmpty',
  textContent: '変換すると、書き出したファイルのダイヤグラムがここに出ます。' });

const zoomGroup = el('span', { className: 'zoomGroup' }, ...zoomButtons);
zoomGroup.setAttribute('role', 'group');
zoomGroup.setAttribute('aria-label', '表示する時間');
panel.append(
  el('h2', { textContent: 'ダイヤグラム' }),
  el('div', { className: 'diagramBar' }, openButton, fileInput,
    el('label', { className: 'diaChoice' }, 'ダイヤ ', diaSelect), zoomGroup, saveButton),
  title, note, empty, scroller, legend, tip);
scroller.hidden = true;

// ---- drawing -----------------------------------------------------------------------------------

function showNote(text, isError) {
  note.textContent = text;
  note.hidden = !text;
  note.classList.toggle('errorText', !!isError);
  note.setAttribute('role', isError ? 'alert' : 'status');
}

function timeText(seconds) {
  const s = ((Math.round(seconds) % DAY) + DAY) % DAY;
  const h = Math.floor(s / 3600), m = Math.floor((s % 3600) / 60), sec = s % 60;
  return h + ':' + String(m).padStart(2, '0') + (sec ? ':' + String(sec).padStart(2, '0') : '');
}

function dashOf(style) {
  return { dashed: '6 3', dotted: '1.5 2.5', dashDot: '6 2.5 1.5 2.5' }[style] || '';
}

function show(answer) {
  const started = performance.now();
  view.data = answer;
  view.id = answer.id;
  empty.hidden = true;
  scroller.hidden = false;
  saveButton.disabled = false;
  diaSelect.replaceChildren(...answer.dias.map((name, i) => el('option', { value: String(i), textContent: i + ': ' + (name || '(名前なし)') })));
  diaSelect.value = String(answer.dia);
  diaSelect.disabled = answer.dias.length < 2;
  title.textContent = (answer.lineName || '(路線名なし)') + (answer.dias[answer.dia] ? ' — ' + answer.dias[answer.dia] : '') +
    ' (' + answer.trains + ' 本)' + (view.name ? ' — ' + view.name : '');
  showNote((answer.notes || []).join(' '), false);

  host.innerHTML = answer.svg;
  const svg = host.querySelector('svg');
  view.svg = svg;
  svg.removeAttribute('width');
  svg.removeAttribute('height');
  svg.setAttribute('preserveAspectRatio', 'none');
  svg.setAttribute('role', 'img');
  svg.setAttribute('aria-label', title.textContent);
  // Pixels per SVG unit up and down: 1, or more for a short line.
  view.yScale = Math.max(1, MIN_HEIGHT / Math.max(1, answer.plotHeight));
  host.style.height = (answer.plotHeight * view.yScale) + 'px';
  names.style.height = (answer.plotHeight * view.yScale) + 'px';
  names.replaceChildren(...answer.stations.map((s) => {
    const label = el('span', { textContent: s.name, className: s.major ? 'major' : '' });
    label.style.top = ((s.y - answer.plotTop) * view.yScale) + 'px';
    return label;
  }));
  legend.replaceChildren(...answer.types.map((t) => {
    const sample = document.createElementNS('http://www.w3.org/2000/svg', 'svg');
    sample.setAttribute('width', '28');
    sample.setAttribute('height', '10');
    sample.innerHTML = '<line x1="1" y1="5" x2="27" y2="5" stroke="' + t.color + '" stroke-width="' + (t.bold ? 3 : 1.5) +
      '" stroke-dasharray="' + dashOf(t.style) + '"/>';
    return el('li', {}, sample, ' ' + (t.name || '(名前なし)'));
  }));

  view.trains = Array.from(svg.querySelectorAll('polyline.train'), (p) => ({
    element: p,
    direction: p.dataset.direction,
    train: p.dataset.train,
    number: p.dataset.number || '',
    name: p.dataset.name || '',
    type: Number(p.dataset.type),
    points: (p.getAttribute('points') || '').trim().split(/\s+/).filter(Boolean).map((xy) => xy.split(',').map(Number)),
  }));
  applyView();
  window.kestruneDiagram.lastDrawMs = performance.now() - started;
}

// The viewBox and the time axis for view.start and view.span: nothing else changes.
function applyView() {
  const d = view.data;
  if (!d) return;
  view.span = Math.min(DAY, Math.max(MIN_SPAN, view.span));
  view.start = Math.min(DAY - view.span, Math.max(0, view.start));
  const x = d.plotLeft + view.start * d.xPerSecond;
  view.svg.setAttribute('viewBox', [x, d.plotTop, view.span * d.xPerSecond, d.plotHeight].map((n) => n.toFixed(2)).join(' '));
  for (const b of zoomButtons) b.setAttribute('aria-pressed', String(Math.abs(b.dataset.hours * 3600 - view.span) < 1));
  // Hour labels, and ten-minute labels when they have room.
  const width = host.clientWidth || 1;
  // Ten-minute lines only where they have room.
  view.svg.classList.toggle('noTicks', width * 600 / view.span < 6);
  const step = [600, 1800, 3600, 7200, 10800, 21600].find((s) => width * s / view.span >= LABEL_PIXELS) || 21600;
  const labels = [];
  const offset = d.kiten % step;
  for (let t = Math.ceil((view.start + offset) / step) * step - offset; t <= view.start + view.span; t += step) {
    const label = el('span', { textContent: timeText(d.kiten + t), className: (d.kiten + t) % 3600 ? 'minor' : '' });
    label.style.left = ((t - view.start) / view.span * 100) + '%';
    labels.push(label);
  }
  // The labels at the edges stay inside the axis.
  if (labels.length && labels[0].style.left === '0%') labels[0].classList.add('first');
  if (labels.length && labels[labels.length - 1].style.left === '100%') labels[labels.length - 1].classList.add('last');
  axis.replaceChildren(...labels);
}

function zoomTo(span, anchorFraction = 0.5) {
  const anchor = view.start + view.span * anchorFraction;
  view.span = Math.min(DAY, Math.max(MIN_SPAN, span));
  view.start = anchor - view.span * anchorFraction;
  applyView();
}

function panBy(seconds) {
  view.start += seconds;
  applyView();
}

// ---- what the pointer is on ----------------------------------------------------------------------

// The train nearest to the pointer at the station row nearest to it, with its times there.
function trainAt(clientX, clientY) {
  const d = view.data;
  const box = host.getBoundingClientRect();
  if (!d || box.width === 0) return null;
  const perPixel = view.span * d.xPerSecond / box.width;  // SVG units per screen pixel
  const x = d.plotLeft + view.start * d.xPerSecond + (clientX - box.left) * perPixel;
  const y = d.plotTop + (clientY - box.top) / view.yScale;
  let station = -1, best = Infinity;
  d.stations.forEach((s, i) => { if (Math.abs(s.y - y) < best) { best = Math.abs(s.y - y); station = i; } });
  let found = null, nearest = HIT_PIXELS;
  for (const t of view.trains) {
    const p = t.points;
    for (let k = 0; k + 1 < p.length || (k === 0 && p.length === 1); ++k) {
      const [x1, y1] = p[k];
      const [x2, y2] = p.length === 1 ? p[0] : p[k + 1];
      if ((y < Math.min(y1, y2) - HIT_PIXELS / view.yScale) || (y > Math.max(y1, y2) + HIT_PIXELS / view.yScale)) continue;
      // Distance in screen pixels from the pointer to the segment.
      const ax = (x1 - x) / perPixel, ay = (y1 - y) * view.yScale, bx = (x2 - x) / perPixel, by = (y2 - y) * view.yScale;
      const dx = bx - ax, dy = by - ay;
      const len = dx * dx + dy * dy;
      const u = len ? Math.max(0, Math.min(1, -(ax * dx + ay * dy) / len)) : 0;
      const dist = Math.hypot(ax + u * dx, ay + u * dy);
      if (dist < nearest) { nearest = dist; found = t; }
    }
  }
  if (!found) return null;
  const sy = d.stations[station].y;
  // The SVG's coordinates carry two decimals.
  const times = found.points.filter(([, py]) => Math.abs(py - sy) < 0.01).map(([px]) => d.kiten + (px - d.plotLeft) / d.xPerSecond);
  return { train: found, station, times };
}

function describe(hit) {
  const d = view.data;
  const t = hit.train;
  const type = d.types[t.type] ? d.types[t.type].name : '';
  const at = d.stations[hit.station].name;
  let times;
  if (hit.times.length >= 2) times = timeText(hit.times[0]) + ' 着 / ' + timeText(hit.times[hit.times.length - 1]) + ' 発';
  else if (hit.times.length === 1) times = timeText(hit.times[0]);
  else times = '時刻なし (通過)';
  return [(t.number || '(番号なし)') + ' ' + type + (t.name ? ' ' + t.name : ''), at + ': ' + times];
}

let highlighted = null;
function pointAt(clientX, clientY) {
  const hit = trainAt(clientX, clientY);
  if (highlighted) for (const e of highlighted) e.classList.remove('picked');
  highlighted = null;
  if (!hit) { tip.hidden = true; return; }
  highlighted = view.trains.filter((t) => t.direction === hit.train.direction && t.train === hit.train.train).map((t) => t.element);
  for (const e of highlighted) e.classList.add('picked');
  const [head, line] = describe(hit);
  tip.replaceChildren(el('strong', { textContent: head }), el('br'), line);
  tip.hidden = false;
  const panelBox = panel.getBoundingClientRect();
  tip.style.left = Math.min(clientX - panelBox.left + 14, panelBox.width - tip.offsetWidth - 4) + 'px';
  tip.style.top = (clientY - panelBox.top + 14) + 'px';
}

// ---- input -------------------------------------------------------------------------------------

let drag = null;
host.addEventListener('pointerdown', (e) => {
  drag = { x: e.clientX, y: e.clientY, start: view.start, scrollTop: scroller.scrollTop, moved: false, id: e.pointerId };
});
host.addEventListener('pointermove', (e) => {
  if (drag && drag.id === e.pointerId && (e.buttons || e.pointerType === 'touch')) {
    const dx = e.clientX - drag.x, dy = e.clientY - drag.y;
    if (!drag.moved && Math.hypot(dx, dy) < 4) return;
    if (!drag.moved) host.setPointerCapture(e.pointerId);
    drag.moved = true;
    view.start = drag.start - dx * view.span / (host.clientWidth || 1);
    scroller.scrollTop = drag.scrollTop - dy;
    applyView();
    tip.hidden = true;
    return;
  }
  pointAt(e.clientX, e.clientY);
});
host.addEventListener('pointerup', (e) => {
  if (drag && !drag.moved) pointAt(e.clientX, e.clientY);  // a tap shows the train
  drag = null;
});
host.addEventListener('pointercancel', () => { drag = null; });
host.addEventListener('pointerleave', (e) => { if (e.pointerType === 'mouse') tip.hidden = true; });
host.addEventListener('wheel', (e) => {
  if (!view.data) return;
  e.preventDefault();
  const box = host.getBoundingClientRect();
  if (e.shiftKey || Math.abs(e.deltaX) > Math.abs(e.deltaY)) {
    panBy((e.shiftKey ? e.deltaY : e.deltaX) * view.span / box.width);
    return;
  }
  zoomTo(view.span * Math.exp(e.deltaY * 0.0015), (e.clientX - box.left) / box.width);
}, { passive: false });

scroller.addEventListener('keydown', (e) => {
  if (!view.data) return;
  const step = view.span / 8;
  const keys = {
    ArrowLeft: () => panBy(-step), ArrowRight: () => panBy(step),
    '+': () => zoomTo(view.span / 1.5), '=': () => zoomTo(view.span / 1.5), '-': () => zoomTo(view.span * 1.5),
    Home: () => { view.start = 0; applyView(); }, End: () => { view.start = DAY; applyView(); },
  };
  if (keys[e.key] && !e.ctrlKey && !e.altKey && !e.metaKey) { e.preventDefault(); keys[e.key](); }
});
for (const b of zoomButtons) b.addEventListener('click', () => zoomTo(b.dataset.hours * 3600, view.span >= DAY ? 0 : 0.5));
window.addEventListener('resize', () => applyView());

async function load(request) {
  try {
    show(await request());
  } catch (e) {
    showNote('ダイヤグラムを表示できません: ' + e.message, true);
  }
}

diaSelect.addEventListener('change', () => {
  const dia = Number(diaSelect.value);
  load(() => call('getDiagram', view.id, dia));
});

openButton.addEventListener('click', () => fileInput.click());
fileInput.addEventListener('change', async () => {
  const file = fileInput.files[0];
  if (!file) return;
  const bytes = new Uint8Array(await file.arrayBuffer());
  // One character U+0000–U+00FF per byte: the program reads the bytes with its own reader.
  let text = '';
  for (let i = 0; i < bytes.length; i += 0x8000) text += String.fromCharCode.apply(null, bytes.subarray(i, i + 0x8000));
  view.name = file.name;
  view.start = 0;
  view.span = DAY;
  await load(() => call('openDiagram', { bytes: text, name: file.name }, 0));
  fileInput.value = '';
});

saveButton.addEventListener('click', () => {
  if (!view.data) return;
  const blob = new Blob([view.data.svg], { type: 'image/svg+xml' });
  const a = el('a', { href: URL.createObjectURL(blob) });
  const base = (view.name || view.data.lineName || 'diagram').replace(/\.(oud2?|json)$/i, '');
  a.download = base + '_' + (view.data.dias[view.data.dia] || 'dia' + view.data.dia) + '.svg';
  document.body.append(a);
  a.click();
  a.remove();
  setTimeout(() => URL.revokeObjectURL(a.href), 10000);
});

// Every written file: its diagram, dia 0 over the whole day.
document.addEventListener('kestrune:written', (e) => {
  const path = e.detail && e.detail.path;
  if (!path) return;
  view.name = path.split(/[\\/]/).pop();
  view.start = 0;
  view.span = DAY;
  load(() => call('openDiagram', { written: path }, 0));
});

// For the page's own tests and the console.
window.kestruneDiagram = { view, zoomTo, panBy, trainAt, lastDrawMs: 0 };
