// Stand-ins the unit tests give the monitor's modules: a clock with timers
// that run when the test moves it, and a child process whose output the
// test writes and whose input and signals it reads.
'use strict';

const { EventEmitter } = require('events');
const { PassThrough } = require('stream');

class FakeClock {
  constructor(start = 1_000_000) {
    this.time = start;
    this.timers = new Map();
    this.nextId = 1;
    this.now = () => this.time;
    this.setTimeout = (fn, ms) => this.add(fn, ms, false);
    this.setInterval = (fn, ms) => this.add(fn, ms, true);
    this.clearTimeout = (id) => this.timers.delete(id);
    this.clearInterval = this.clearTimeout;
  }

  add(fn, ms, repeats) {
    const id = this.nextId++;
    this.timers.set(id, { fn, ms, repeats, due: this.time + ms });
    return id;
  }

  // Moves the clock forward, running every timer that falls due, in order.
  advance(ms) {
    const end = this.time + ms;
    for (;;) {
      const due = [...this.timers.entries()].filter(([, t]) => t.due <= end).sort((a, b) => a[1].due - b[1].due || a[0] - b[0]);
      if (due.length === 0) {
        break;
      }
      const [id, timer] = due[0];
      this.time = timer.due;
      if (timer.repeats) {
        timer.due += timer.ms;
      } else {
        this.timers.delete(id);
      }
      timer.fn();
    }
    this.time = end;
  }
}

class FakeChild extends EventEmitter {
  constructor(pid) {
    super();
    this.pid = pid;
    this.stdin = new PassThrough();
    this.stdout = new PassThrough();
    this.stderr = new PassThrough();
    this.input = '';
    this.signals = [];
    this.stdin.on('data', (chunk) => {
      this.input += chunk;
    });
  }

  kill(signal) {
    this.signals.push(signal);
    return true;
  }

  print(text) {
    this.stdout.write(text);
  }

  exit(code, signal = null) {
    this.emit('exit', code, signal);
  }
}

// A spawn that hands out FakeChild processes and keeps them.
function fakeSpawn() {
  const children = [];
  const spawn = (program, args, options) => {
    const child = new FakeChild(1000 + children.length);
    Object.assign(child, { program, args, options });
    children.push(child);
    return child;
  };
  return { spawn, children };
}

// Lets the streams deliver what was written to them.
const settle = () => new Promise((resolve) => setImmediate(resolve));

module.exports = { FakeClock, FakeChild, fakeSpawn, settle };
