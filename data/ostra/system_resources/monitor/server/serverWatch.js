// What the game server says of itself, read from its HTTP endpoint every
// 2 seconds while it runs: its players (/players.json, with their
// identifiers, which the server gives only with the token the monitor set
// through its input) and the resources it has started (/info.json).
'use strict';

const POLL_MS = 2000;

function toPlayer(entry) {
  return {
    id: Number(entry.id),
    name: String(entry.name ?? ''),
    identifiers: Array.isArray(entry.identifiers) ? entry.identifiers.map(String) : [],
    ping: Number(entry.ping) || 0,
    endpoint: String(entry.endpoint ?? ''),
  };
}

class ServerWatch {
  constructor({ child, getJson, timers = globalThis, now = Date.now }) {
    Object.assign(this, { child, getJson, timers, now });
    this.players = [];
    this.started = null;
    this.readAt = null;
    this.error = null;
    this.busy = false;
  }

  start() {
    this.timers.setInterval(() => this.poll(), POLL_MS);
  }

  async poll() {
    const address = this.child.endpoint();
    if (!address || !['starting', 'running', 'stopping'].includes(this.child.state)) {
      this.players = [];
      this.started = null;
      return;
    }
    if (this.busy) {
      return;
    }
    this.busy = true;
    try {
      const [players, info] = await Promise.all([this.getJson(address, '/players.json', this.child.playerListHeaders()),
        this.getJson(address, '/info.json')]);
      this.players = Array.isArray(players) ? players.map(toPlayer).sort((a, b) => a.id - b.id) : [];
      this.started = Array.isArray(info.resources) ? info.resources.map(String) : [];
      this.readAt = this.now();
      this.error = null;
    } catch (error) {
      this.error = error.message;
    } finally {
      this.busy = false;
    }
  }
}

module.exports = { ServerWatch };
