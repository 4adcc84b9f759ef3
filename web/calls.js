// Calling the program: each operation is POST /call/<name> with its arguments as a JSON list; the
// answer is the operation's JSON value, or {error, reported} with a failure status.

// A failed call. `reported` is true when the program has already shown the failure on the page
// (through jsSetError), so that the caller does not show it twice.
export class CallError extends Error {
  constructor(text, reported) { super(text); this.reported = reported; }
}

export async function call(name, ...args) {
  let response;
  try {
    response = await fetch('/call/' + name, {
      method: 'POST',
      headers: { 'Content-Type': 'application/json' },
      body: JSON.stringify(args),
    });
  } catch (e) {
    throw new CallError('Kestrune に接続できません。プログラムが終了していないか確かめてください。', false);
  }
  const text = await response.text();
  if (!response.ok) {
    let info = { error: text, reported: false };
    try { info = JSON.parse(text); } catch (e) { /* plain text answer */ }
    throw new CallError(info.error || ('HTTP ' + response.status), !!info.reported);
  }
  return text ? JSON.parse(text) : null;
}

// The operations that read a list for a chooser: their reports and failures are told apart from
// the conversion's.
export const LIST_OPERATIONS = new Set(['getEkitanLineList', 'getEkitanSectionList', 'getODPTOperatorList', 'getODPTRailwayList', 'getGtfsFeed']);
