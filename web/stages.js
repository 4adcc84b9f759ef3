// The structured progress of the program's work, as its "progress" events report it: for each
// stage in order, {stage, done, total} (stage: the stage's key, e.g. "siteStations"; done: the
// fetches made in it; total: the fetches it expects, or null while it does not know). Nothing here
// reads the page's texts.

export class StageProgress {
  constructor(views = []) { this.reset(views); }
  // Starts over with the stages given (a run's views as the program kept them, or none).
  reset(views = []) {
    this.stages = [];
    for (const v of views) this.apply(v);
  }
  // One view: the stage last seen moves on, another stage is added after it.
  apply(view) {
    const v = { stage: view.stage ?? null, done: Number(view.done) || 0, total: view.total ?? null };
    const last = this.stages[this.stages.length - 1];
    if (last && last.stage === v.stage) this.stages[this.stages.length - 1] = v;
    else this.stages.push(v);
  }
  // The view of a stage, or null when it has not begun.
  of(stage) { return this.stages.find((s) => s.stage === stage) || null; }
  has(stage) { return this.of(stage) !== null; }
  // Fetches made, and fetches expected so far (a stage that does not know counts what it made).
  get done() { return this.stages.reduce((n, s) => n + s.done, 0); }
  get total() { return this.stages.reduce((n, s) => n + (s.total === null ? s.done : Number(s.total)), 0); }
}

// The stages of the run the page shows.
export const runStages = new StageProgress();
