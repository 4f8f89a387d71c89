// The game server's console as the page shows it: its last lines, each with
// a number that only grows, so a page that reconnects asks for what came
// after the last number it saw and misses nothing still kept.
'use strict';

const KEPT_LINES = 2000;
// A line longer than this is cut: one runaway print must not fill the page.
const LONGEST_LINE = 8192;

class ConsoleRing {
  constructor(kept = KEPT_LINES) {
    this.kept = kept;
    this.lines = [];
    this.lastId = 0;
    this.listeners = new Set();
  }

  // source: 'server' for the game server's own output, 'monitor' for what
  // the monitor adds (typed commands, actions, announcements).
  push(text, source = 'server') {
    const line = {
      id: ++this.lastId,
      time: Date.now(),
      source,
      text: text.length > LONGEST_LINE ? `${text.slice(0, LONGEST_LINE)}…` : text,
    };
    this.lines.push(line);
    if (this.lines.length > this.kept) {
      this.lines.splice(0, this.lines.length - this.kept);
    }
    for (const listener of this.listeners) {
      listener(line);
    }
    return line;
  }

  // The kept lines numbered above `afterId`, oldest first.
  after(afterId = 0) {
    const first = this.lines.findIndex((line) => line.id > afterId);
    return first < 0 ? [] : this.lines.slice(first);
  }

  // The last `count` lines' text, oldest first.
  tail(count) {
    return this.lines.slice(-count).map((line) => line.text);
  }

  // Calls listener(line) for every line pushed from now on; gives the
  // function that stops it.
  subscribe(listener) {
    this.listeners.add(listener);
    return () => this.listeners.delete(listener);
  }
}

module.exports = { ConsoleRing, KEPT_LINES };
