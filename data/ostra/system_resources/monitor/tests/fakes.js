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

// The server's reading of console text, as far as the tests need it: one
// command a line (or several split at ';'), words by blanks or in double
// quotes, the set forms and the bare `NAME VALUE`; secrets by the server's
// name rules, and a value that would set one when run. Offsets in bytes, as
// the server gives them.
function fakeConsoleReader() {
  const isSecret = (name) => /password|secret|token|licensekey|connection_string/i.test(name) ||
    name.toLowerCase() === 'mumble_adminpass';
  const commands = (text) => {
    const found = [];
    let offset = 0;
    for (const piece of text.split(/([;\n])/)) {
      if (piece !== ';' && piece !== '\n') {
        const words = [...piece.matchAll(/"([^"]*)"?|([^\s"]+)/g)]
          .map((m) => ({ text: m[1] ?? m[2], start: offset + m.index, end: offset + m.index + m[0].length }));
        if (words.length > 0 && !words[0].text.startsWith('#') && !words[0].text.startsWith('//')) {
          found.push(words);
        }
      }
      offset += piece.length;
    }
    return found;
  };
  // { name, first } of a command that gives a value; inside a value, a bare
  // name must read as a setting's.
  const settingOf = (words, insideValue) => {
    if (/^set[asr]?$/i.test(words[0].text) && words.length >= 3) {
      return { name: words[1].text, first: 2 };
    }
    if (words.length >= 2 && (!insideValue || /^[\w.]*(_|[a-z][A-Z])[\w.]*$/.test(words[0].text))) {
      return { name: words[0].text, first: 1 };
    }
    return null;
  };
  const secretOf = (words, setting, depth) => isSecret(setting.name) ||
    (depth > 0 && words.slice(setting.first).some((word) => givesASecret(word.text, depth - 1)));
  const givesASecret = (text, depth) => commands(text).some((words) => {
    const setting = settingOf(words, true);
    return setting !== null && secretOf(words, setting, depth);
  });
  const bytes = (text, index) => Buffer.byteLength(text.slice(0, index));
  return {
    isSecret,
    commands: (text) => commands(text).map((words) => words.map((word) => word.text)),
    settingValues: (text) => commands(text).flatMap((words) => {
      const setting = settingOf(words, false);
      if (!setting) {
        return [];
      }
      const first = words[setting.first];
      const last = words[words.length - 1];
      return [{ name: setting.name, offset: bytes(text, first.start),
        length: bytes(text, last.end) - bytes(text, first.start), secret: secretOf(words, setting, 8) }];
    }),
  };
}

// Lets the streams deliver what was written to them.
const settle = () => new Promise((resolve) => setImmediate(resolve));

module.exports = { FakeClock, FakeChild, fakeSpawn, fakeConsoleReader, settle };
