// When a game server that ended by itself is started again: 5 seconds
// after it ended, doubling after each run that did not last a minute, up to
// 5 minutes, so a server that fails at start (a crash loop) does not
// restart many times a minute. A run of a minute or more starts the count
// again.
'use strict';

const FIRST_DELAY_MS = 5_000;
const LONGEST_DELAY_MS = 300_000;
const STEADY_RUN_MS = 60_000;
// Short runs in a row from which the page calls it a crash loop.
const CRASH_LOOP_RUNS = 3;

class RestartPolicy {
  constructor() {
    this.shortRuns = 0;
  }

  // The server ended without being asked after running `ranMs`: the wait
  // before it is started again.
  delayAfterExit(ranMs) {
    this.shortRuns = ranMs < STEADY_RUN_MS ? this.shortRuns + 1 : 1;
    return Math.min(FIRST_DELAY_MS * 2 ** (this.shortRuns - 1), LONGEST_DELAY_MS);
  }

  get crashLoop() {
    return this.shortRuns >= CRASH_LOOP_RUNS;
  }

  // An administrator started or stopped it: the next failure waits the
  // first delay again.
  reset() {
    this.shortRuns = 0;
  }
}

module.exports = { RestartPolicy, FIRST_DELAY_MS, LONGEST_DELAY_MS, STEADY_RUN_MS };
