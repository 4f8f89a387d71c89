// The game server's performance over the last hour, one sample every 10
// seconds: from its /perf/ tick-time histograms the mean and 95th
// percentile tick of each loop over the interval, its player count, and its
// CPU use and resident memory from /proc.
'use strict';

const fs = require('fs');

const SAMPLE_MS = 10_000;
const KEPT_SAMPLES = 360;
// Linux counts process times in these ticks a second (USER_HZ).
const CLOCK_TICKS = 100;
const BUCKET = /^tickTime_bucket\{name="([^"]+)",le="([^"]+)"\} (\S+)$/;
const COUNT = /^tickTime_count\{name="([^"]+)"\} (\S+)$/;
const SUM = /^tickTime_sum\{name="([^"]+)"\} (\S+)$/;

// { loop: { buckets: [[upper bound s, cumulative count]], count, sum } }
function parseTickTimes(text) {
  const loops = {};
  const loop = (name) => (loops[name] ??= { buckets: [], count: 0, sum: 0 });
  for (const line of text.split('\n')) {
    let match;
    if ((match = BUCKET.exec(line))) {
      loop(match[1]).buckets.push([match[2] === '+Inf' ? Infinity : Number(match[2]), Number(match[3])]);
    } else if ((match = COUNT.exec(line))) {
      loop(match[1]).count = Number(match[2]);
    } else if ((match = SUM.exec(line))) {
      loop(match[1]).sum = Number(match[2]);
    }
  }
  return loops;
}

// Mean and 95th percentile (the upper bound of the bucket it falls in), in
// milliseconds, of the ticks between two readings; null without ticks.
function tickTimesBetween(before, after) {
  const count = after.count - (before ? before.count : 0);
  if (!(count > 0)) {
    return null;
  }
  const sum = after.sum - (before ? before.sum : 0);
  const wanted = count * 0.95;
  let p95 = null;
  after.buckets.forEach(([bound, cumulative], index) => {
    const earlier = before && before.buckets[index] ? before.buckets[index][1] : 0;
    if (p95 === null && cumulative - earlier >= wanted) {
      p95 = bound === Infinity ? (after.buckets[index - 1] || [bound])[0] : bound;
    }
  });
  return { mean: Math.max(0, (sum / count) * 1000), p95: p95 === null ? null : p95 * 1000 };
}

// { cpuTicks, rssBytes } of the process, or null when it is gone.
function readProcess(pid) {
  try {
    const stat = fs.readFileSync(`/proc/${pid}/stat`, 'utf8');
    // The fields after the command name, which may hold spaces and ")".
    const fields = stat.slice(stat.lastIndexOf(')') + 2).split(' ');
    const cpuTicks = Number(fields[11]) + Number(fields[12]);
    const status = fs.readFileSync(`/proc/${pid}/status`, 'utf8');
    const rss = /^VmRSS:\s+(\d+) kB$/m.exec(status);
    return { cpuTicks, rssBytes: rss ? Number(rss[1]) * 1024 : 0 };
  } catch {
    return null;
  }
}

class PerfWatch {
  constructor({ child, watch, getText, timers = globalThis, now = Date.now, readProc = readProcess }) {
    Object.assign(this, { child, watch, getText, timers, now, readProc });
    this.samples = [];
    this.previous = null;
    this.busy = false;
  }

  start() {
    this.timers.setInterval(() => this.sample(), SAMPLE_MS);
  }

  async sample() {
    const status = this.child.status();
    if (!status.pid || this.busy) {
      this.previous = null;
      return;
    }
    this.busy = true;
    try {
      const at = this.now();
      const proc = this.readProc(status.pid);
      let loops = null;
      if (status.endpoint) {
        try {
          loops = parseTickTimes(await this.getText(status.endpoint, '/perf/'));
        } catch {
          loops = null;
        }
      }
      const previous = this.previous && this.previous.pid === status.pid ? this.previous : null;
      const sample = { at, players: this.watch.players.length, cpu: null, memoryMiB: null, ticks: {} };
      if (proc) {
        sample.memoryMiB = proc.rssBytes / (1024 * 1024);
        if (previous && previous.proc) {
          const seconds = (at - previous.at) / 1000;
          sample.cpu = seconds > 0 ? ((proc.cpuTicks - previous.proc.cpuTicks) / CLOCK_TICKS / seconds) * 100 : null;
        }
      }
      for (const [name, histogram] of Object.entries(loops || {})) {
        sample.ticks[name] = tickTimesBetween(previous && previous.loops ? previous.loops[name] : null, histogram);
      }
      this.previous = { pid: status.pid, at, proc, loops };
      this.samples.push(sample);
      if (this.samples.length > KEPT_SAMPLES) {
        this.samples.splice(0, this.samples.length - KEPT_SAMPLES);
      }
    } finally {
      this.busy = false;
    }
  }
}

module.exports = { PerfWatch, parseTickTimes, tickTimesBetween, SAMPLE_MS };
