// The user's last choices (source, line, date, output options, ...), kept in the browser's
// storage so that a reload or the next start offers them again.

const STORE_KEY = 'kestrune.choices';

export const stored = (() => {
  try { return JSON.parse(localStorage.getItem(STORE_KEY)) || {}; } catch (e) { return {}; }
})();

export function save(key, value) {
  stored[key] = value;
  try { localStorage.setItem(STORE_KEY, JSON.stringify(stored)); } catch (e) { /* storage off */ }
}
