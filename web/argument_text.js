// The argument text form in which the program hands the page functions their argument, read into
// the text the page shows.

// Reads the argument text form, e.g. ('(1) 駅リスト生成中',){} or (['入力エラー: x\n'],){},
// and returns the positional values (texts, numbers, lists), or null when it is not that form.
export function parseArgumentText(text) {
  let i = 0;
  const fail = () => { throw new SyntaxError('argument text at ' + i); };
  const skip = () => { while (text[i] === ' ') i++; };
  function str() {
    const quote = text[i++];
    let out = '';
    for (;;) {
      if (i >= text.length) fail();
      const c = text[i++];
      if (c === quote) return out;
      if (c !== '\\') { out += c; continue; }
      const e = text[i++];
      const hex = (n) => {
        const h = text.substr(i, n);
        if (!/^[0-9a-fA-F]+$/.test(h) || h.length !== n) fail();
        i += n;
        return String.fromCodePoint(parseInt(h, 16));
      };
      switch (e) {
        case 'n': out += '\n'; break;
        case 'r': out += '\r'; break;
        case 't': out += '\t'; break;
        case 'x': out += hex(2); break;
        case 'u': out += hex(4); break;
        case 'U': out += hex(8); break;
        case '\\': case '\'': case '"': out += e; break;
        default: out += '\\' + e;
      }
    }
  }
  function item() {
    skip();
    const c = text[i];
    if (c === '\'' || c === '"') return str();
    if (c === '[') {
      i++;
      const list = [];
      skip();
      if (text[i] === ']') { i++; return list; }
      for (;;) {
        list.push(item());
        skip();
        if (text[i] === ',') { i++; continue; }
        if (text[i] === ']') { i++; return list; }
        fail();
      }
    }
    if (c === '{') {
      // A map: its entries shown as "key: value", separated by commas.
      i++;
      const entries = [];
      skip();
      if (text[i] === '}') { i++; return ''; }
      for (;;) {
        const key = item();
        skip();
        if (text[i++] !== ':') fail();
        entries.push(readable(key) + ': ' + readable(item()));
        skip();
        if (text[i] === ',') { i++; continue; }
        if (text[i] === '}') { i++; return entries.join(', '); }
        fail();
      }
    }
    const m = /^-?[0-9]+(\.[0-9]+)?([eE][-+]?[0-9]+)?/.exec(text.slice(i));
    if (m) { i += m[0].length; return Number(m[0]); }
    // Other values (names of the program's own objects) are kept as written up to the next
    // separator.
    const rest = /^[^,)\]]+/.exec(text.slice(i));
    if (!rest) fail();
    i += rest[0].length;
    return rest[0].trim();
  }
  try {
    if (text[i++] !== '(') fail();
    const values = [];
    skip();
    while (text[i] !== ')') {
      values.push(item());
      skip();
      if (text[i] === ',') { i++; skip(); } else if (text[i] !== ')') fail();
    }
    i++;
    if (!text.slice(i).startsWith('{')) fail();
    return values;
  } catch (e) {
    return null;
  }
}

// A list's items are joined by blanks, except after an item that ends its own line (the lines of
// a report written as a list of lines keep their line breaks); trailing line breaks are dropped.
function readable(value) {
  if (!Array.isArray(value)) return String(value).replace(/\n+$/, '');
  let out = '';
  for (const v of value) {
    const part = Array.isArray(v) ? readable(v) : String(v);
    out += out === '' || out.endsWith('\n') ? part : ' ' + part;
  }
  return out.replace(/\n+$/, '');
}

// The visible text of a page-function argument: the decoded values joined by blanks, or the
// text as it came when it is not in the argument text form.
export function readableArgumentText(text) {
  const values = parseArgumentText(text);
  return values === null ? text : values.map(readable).join(' ');
}
