// At most 5 login (or setup) tries a minute from one address; the ones
// beyond are refused before any password is looked at.
'use strict';

const TRIES = 5;
const WINDOW_MS = 60_000;

class LoginLimiter {
  constructor(now = Date.now) {
    this.now = now;
    this.triesByAddress = new Map();
  }

  // Counts a try: 0 when it may go ahead, else the milliseconds until one
  // may.
  take(address) {
    const now = this.now();
    const recent = (this.triesByAddress.get(address) || []).filter((at) => now - at < WINDOW_MS);
    if (recent.length >= TRIES) {
      this.triesByAddress.set(address, recent);
      return WINDOW_MS - (now - recent[0]);
    }
    recent.push(now);
    this.triesByAddress.set(address, recent);
    this.forgetOld(now);
    return 0;
  }

  forgetOld(now) {
    if (this.triesByAddress.size < 1000) {
      return;
    }
    for (const [address, tries] of this.triesByAddress) {
      if (tries.every((at) => now - at >= WINDOW_MS)) {
        this.triesByAddress.delete(address);
      }
    }
  }
}

module.exports = { LoginLimiter, TRIES, WINDOW_MS };
