// What every part of the page uses: an element by its id, and a new element with its properties
// and children.

export const $ = (id) => document.getElementById(id);

export function element(tag, props = {}, ...children) {
  const e = Object.assign(document.createElement(tag), props);
  e.append(...children);
  return e;
}
