// The site's pause between two page requests, as the program applies it, and the pages it keeps.

import { $ } from './dom.js';
import { call } from './calls.js';
import { state } from './state.js';
import { save } from './choices.js';
import { guarded } from './results.js';
import { updateEstimate } from './choosers.js';
import { updateProgress } from './progress.js';

export async function applyWait() {
  const raw = $('waitTime').value;
  const value = Number(raw);
  // A field that holds no number is sent as it is: the program refuses it with a message.
  const argument = raw.trim() !== '' && Number.isFinite(value) ? value : raw;
  await guarded(async () => {
    // The program applies its pause rule and answers the pause in force.
    state.waitInForce = await call('setWait', argument);
    $('waitInForce').textContent = String(state.waitInForce);
    $('waitTime').value = String(state.waitInForce);  // the field shows the pause in force (0.5 → 2)
    save('waitTime', String(state.waitInForce));
    updateEstimate();
    updateProgress();
  });
}

export async function clearCache() {
  $('cacheState').textContent = '';
  await guarded(async () => {
    const removed = await call('clearPageCache');
    $('cacheState').textContent = '保存したページを消しました (' + removed + ' ページ)。';
  });
}
