// What the page knows of the program and of the run it shows, shared by the page's parts.

export const state = {
  running: false,       // a conversion runs (this page's or another's)
  mine: false,          // this page started it
  runId: 0,             // the program's number of the run shown
  startedAt: 0,         // Date.now() when the run began (as far as this page knows)
  lastMessage: '',
  writtenPath: '',
  waitInForce: null,
  stationCount: 0,      // stations of the chosen line (from its section list)
  mainSection: '',      // the text of the line's main section
  retryEnd: 0,          // Date.now() at which a retry pause ends
  shownOutcome: 0,      // the run whose outcome is on the page
  stageMessage: '',     // the last message that is not a failed fetch
  failureShown: false,  // the status line shows a failed fetch
  watchedRun: null,     // another page's run in progress, as the program described it
  shownEndpoint: '',    // the open-data endpoint whose operators the choosers hold
};
