// The resources in the game server's folder, from a scan of its
// resources/ folder (ScanResourceRoot, which only the monitor mode has).
// The native calls back a function reference text, which a Lua function
// gives (scan.lua); the Lua side hands the report over as an event.
'use strict';

const SCAN_TIMEOUT_MS = 60_000;

class ResourceScan {
  constructor({ trigger, onEvent, timers = globalThis }) {
    Object.assign(this, { trigger, timers });
    this.nextId = 0;
    this.waiting = new Map();
    onEvent('monitor:resourceRootScanned', (id, report) => this.finished(id, report));
  }

  // Resolves to { name: { path, description, version } } and the scan's
  // messages.
  scan(folder) {
    const id = ++this.nextId;
    return new Promise((resolve, reject) => {
      const timer = this.timers.setTimeout(() => {
        this.waiting.delete(id);
        reject(new Error(`The scan of ${folder} did not finish within ${SCAN_TIMEOUT_MS / 1000} s.`));
      }, SCAN_TIMEOUT_MS);
      this.waiting.set(id, { resolve, timer });
      this.trigger('monitor:scanResourceRoot', id, folder);
    });
  }

  finished(id, report) {
    const waiting = this.waiting.get(id);
    if (!waiting) {
      return;
    }
    this.waiting.delete(id);
    this.timers.clearTimeout(waiting.timer);
    const first = (metadata, key) => (metadata && Array.isArray(metadata[key]) ? String(metadata[key][0] ?? '') : '');
    const resources = {};
    for (const [name, entry] of Object.entries((report && report.resources) || {})) {
      resources[name] = {
        path: String(entry.path ?? ''),
        description: first(entry.metadata, 'description'),
        version: first(entry.metadata, 'version'),
      };
    }
    const messages = Array.isArray(report && report.messages) ? report.messages.map((m) => String(m.message)) : [];
    waiting.resolve({ resources, messages });
  }
}

module.exports = { ResourceScan };
