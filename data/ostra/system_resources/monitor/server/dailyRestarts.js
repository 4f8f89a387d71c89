// Daily restarts at the times `monitor_restartTimes` names ("04:00 16:30",
// local time of the machine): announced 15, 5 and 1 minute before, then the
// server is restarted with a reason its players are told.
'use strict';

const WARNINGS_MINUTES = [15, 5, 1];

// The times of day as minutes after midnight, sorted; null when the text
// holds something that is not a time.
function parseRestartTimes(text) {
  const times = [];
  for (const word of String(text || '').split(/[\s,]+/).filter(Boolean)) {
    const match = /^(\d{1,2}):(\d{2})$/.exec(word);
    if (!match || Number(match[1]) > 23 || Number(match[2]) > 59) {
      return null;
    }
    times.push(Number(match[1]) * 60 + Number(match[2]));
  }
  return [...new Set(times)].sort((a, b) => a - b);
}

// The first restart after `now` (a Date) at one of the times, or null.
function nextRestart(times, now) {
  if (!times || times.length === 0) {
    return null;
  }
  for (let day = 0; day < 2; day += 1) {
    for (const minutes of times) {
      const at = new Date(now.getFullYear(), now.getMonth(), now.getDate() + day, Math.floor(minutes / 60),
        minutes % 60, 0, 0);
      if (at > now) {
        return at;
      }
    }
  }
  return null;
}

// Checked once a second: announces and restarts when their moments pass.
class DailyRestarts {
  constructor({ readTimes, announce, restart, now = () => new Date(), warn = () => {} }) {
    this.readTimes = readTimes;
    this.announce = announce;
    this.restart = restart;
    this.now = now;
    this.warn = warn;
    this.text = null;
    this.next = null;
    this.warned = new Set();
  }

  check() {
    const now = this.now();
    const text = this.readTimes();
    if (text !== this.text) {
      this.text = text;
      const times = parseRestartTimes(text);
      if (times === null) {
        this.warn(`monitor_restartTimes "${text}" is not a list of times such as "04:00 16:30"; no daily restarts.`);
      }
      this.next = nextRestart(times, now);
      this.warned.clear();
    }
    if (!this.next) {
      return;
    }
    // One announcement per warning passed; a monitor that starts 3 minutes
    // before gives the 5-minute one only.
    const minutesLeft = (this.next - now) / 60_000;
    const passed = WARNINGS_MINUTES.filter((minutes) => minutesLeft <= minutes && !this.warned.has(minutes));
    if (passed.length > 0 && minutesLeft > 0) {
      passed.forEach((minutes) => this.warned.add(minutes));
      this.announce(Math.max(1, Math.round(minutesLeft)), this.next);
    }
    if (now >= this.next) {
      this.restart(this.next);
      this.next = nextRestart(parseRestartTimes(this.text), now);
      this.warned.clear();
    }
  }

  // When the next restart comes, for the page.
  get nextAt() {
    return this.next;
  }
}

module.exports = { DailyRestarts, parseRestartTimes, nextRestart };
