// The list of sources, from the program's table (the operation getSources: [name, displayName,
// family] in the table's order), and the source and output the user has chosen. The page holds
// no list of its own: a source in the table is offered, one that is not is not. Each family has
// its panel (.sourcePanel[data-source=FAMILY]); a panel's data-choice names its sources' choice
// where the table's display name is a name for files rather than for people.

import { call } from './calls.js';

let table = null;

// The program's table of sources, asked for once.
export function sourceTable() {
  if (!table) table = call('getSources');
  return table;
}

// Fills the source chooser from the table; the first source is chosen.
export async function loadSources() {
  const rows = await sourceTable();
  const box = document.querySelector('#sourceBox .choices');
  box.replaceChildren(...rows.map(([name, displayName, family]) => {
    const radio = Object.assign(document.createElement('input'), { type: 'radio', name: 'source', value: name });
    radio.dataset.family = family;
    const panel = [...document.querySelectorAll('.sourcePanel')].find((p) => p.dataset.source === family);
    const label = document.createElement('label');
    label.append(radio, ' ' + ((panel && panel.dataset.choice) || displayName));
    return label;
  }));
  const first = box.querySelector('input[name=source]');
  if (first) first.checked = true;
}

function chosenSource() { return document.querySelector('input[name=source]:checked'); }

// The chosen source's name ("" before the table has come).
export function currentSource() {
  const radio = chosenSource();
  return radio ? radio.value : '';
}

// The kind of the chosen source ("ekitan", "odpt", "json", ...), from the program's table.
export function currentFamily() {
  const radio = chosenSource();
  return radio ? radio.dataset.family || '' : '';
}

export function currentOutput() { return document.querySelector('input[name=output]:checked').value; }
