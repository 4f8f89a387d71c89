// The game server the monitor runs: this executable with `+exec server.cfg`
// in the server folder, its standard input a pipe that takes console
// commands, its output read line by line into the console ring.
//
// States: stopped, starting (until its "is ready" line), running, stopping
// (asked to quit: "quit" with a reason, SIGTERM after 30 s, SIGKILL after
// 60 s) and crashed (it ended without being asked; RestartPolicy says when
// it starts again). A "quit" typed at its console counts as being asked.
// Once the monitor itself is ending (stopForExit), nothing starts it again.
//
// The first line each server reads sets sv_playerListToken to a token made
// for it, which /players.json asks for before it tells players'
// identifiers: no one else reads the server's input.
//
// Everything here runs on the monitor's script thread: the child's events
// and the timers come from the resource's tick.
'use strict';

const crypto = require('crypto');
const fs = require('fs');
const path = require('path');
const { LineSplitter } = require('./lineSplitter');
const { RestartPolicy } = require('./restartPolicy');
const { quoted } = require('./commandText');

const TERM_AFTER_MS = 30_000;
const KILL_AFTER_MS = 60_000;
const ANSI = /\x1b\[[0-9;]*[A-Za-z]/g;
const READY = / is ready: \d+ slots?\.$/;
const LISTENING_TCP = /Listening on TCP (\S+)\.$/;
const QUIT = /^\s*quit(\s|$)/i;

// A refusal an administrator can act on (the page shows its text).
class ChildError extends Error {}

// Where the monitor reaches a TCP endpoint the server listens on.
function reachableAddress(endpoint) {
  const match = /^(.*):(\d+)$/.exec(endpoint);
  if (!match) {
    return null;
  }
  const host = { '0.0.0.0': '127.0.0.1', '[::]': '[::1]' }[match[1]] || match[1];
  return `${host}:${match[2]}`;
}

function describeExit(code, signal) {
  return signal ? `killed by ${signal}` : `exit status ${code}`;
}

class ChildServer {
  // program: the executable; settings: { folder(), config() }; ring: the
  // console ring; log(text): the monitor's own console; redact(line): the
  // line as the ring may keep it (secrets hidden); timers and now are the
  // tick's unless a test gives its own.
  constructor({ spawn, program, settings, ring, log, redact = (line) => line, pidFile = null, timers = globalThis,
    now = Date.now }) {
    Object.assign(this, { spawnChild: spawn, program, settings, ring, log, redact, pidFile, timers, now });
    this.policy = new RestartPolicy();
    this.state = 'stopped';
    this.child = null;
    this.startedAt = null;
    this.lastExit = null;
    this.restartTimer = null;
    this.restartAt = null;
    this.stopTimers = [];
    this.stopping = false;
    this.restartAfterStop = false;
    this.endpoints = [];
    this.playerListToken = null;
    this.exiting = null;
  }

  // automatic: a restart of the policy (an administrator's start resets it).
  start({ automatic = false } = {}) {
    if (this.exiting) {
      throw new ChildError('The monitor is stopping.');
    }
    if (this.child) {
      throw new ChildError('The server is already running.');
    }
    const folder = this.settings.folder();
    const config = this.settings.config();
    if (!automatic) {
      if (!fs.existsSync(folder) || !fs.statSync(folder).isDirectory()) {
        throw new ChildError(`The server folder ${folder} does not exist (monitor_serverFolder).`);
      }
      if (!fs.existsSync(path.join(folder, config))) {
        throw new ChildError(`The server folder ${folder} has no ${config}.`);
      }
      this.policy.reset();
    }
    this.cancelRestart();
    this.endpoints = [];
    this.state = 'starting';
    this.startedAt = this.now();
    this.log(`Starting the server: ${this.program} +exec ${config} in ${folder}.`);

    let child;
    try {
      child = this.spawnChild(this.program, ['+exec', config], { cwd: folder, stdio: ['pipe', 'pipe', 'pipe'] });
    } catch (error) {
      this.state = 'stopped';
      throw new ChildError(`Could not start the server: ${error.message}`);
    }
    this.child = child;
    this.playerListToken = crypto.randomBytes(32).toString('hex');
    this.write(`set sv_playerListToken "${this.playerListToken}"`);
    const splitters = [child.stdout, child.stderr].map((stream) => {
      const splitter = new LineSplitter((line) => this.onLine(line));
      stream.setEncoding('utf8');
      stream.on('data', (chunk) => splitter.write(chunk));
      stream.on('end', () => splitter.end());
      return splitter;
    });
    child.stdin.on('error', () => {
      // The server went away while a command was on its way: its exit says so.
    });
    child.on('error', (error) => {
      // No process came (or a signal could not be sent to it).
      if (this.child === child && !child.pid) {
        this.log(`Could not start the server: ${error.message}`);
        this.onExit(child, null, null);
      }
    });
    child.on('exit', (code, signal) => {
      splitters.forEach((splitter) => splitter.end());
      this.onExit(child, code, signal);
    });
    if (child.pid && this.pidFile) {
      fs.writeFileSync(this.pidFile, `${child.pid}\n`);
    }
  }

  // Resolves once no server runs and none will be started again: the
  // monitor ends after it.
  stopForExit(reason) {
    if (!this.exiting) {
      this.exiting = new Promise((resolve) => {
        this.exited = resolve;
      });
      this.restartAfterStop = false;
      if (this.child) {
        this.stop(reason);
      } else {
        this.cancelRestart();
        this.state = 'stopped';
        this.exited();
      }
    }
    return this.exiting;
  }

  // The headers /players.json tells identifiers for.
  playerListHeaders() {
    return this.playerListToken ? { Authorization: `Bearer ${this.playerListToken}` } : {};
  }

  stop(reason = 'The server is stopping.') {
    if (this.state === 'crashed') {
      this.cancelRestart();
      this.state = 'stopped';
      this.log('The server will not be started again until an administrator starts it.');
      return;
    }
    if (!this.child) {
      throw new ChildError('The server is not running.');
    }
    if (!this.stopping) {
      this.beginStop();
      this.write(`quit ${quoted(reason)}`);
    }
  }

  restart(reason = 'The server is restarting.') {
    if (this.child) {
      this.restartAfterStop = true;
      this.stop(reason);
    } else {
      this.start();
    }
  }

  // A console command, as typed at the server's own console.
  send(line) {
    if (!this.child) {
      throw new ChildError('The server is not running.');
    }
    if (QUIT.test(line) && !this.stopping) {
      this.beginStop();
    }
    this.write(line);
  }

  status() {
    const now = this.now();
    return {
      state: this.state,
      pid: this.child ? this.child.pid || null : null,
      startedAt: this.child ? this.startedAt : null,
      uptimeMs: this.child ? now - this.startedAt : null,
      lastExit: this.lastExit,
      restartAt: this.restartAt,
      crashLoop: this.state === 'crashed' && this.policy.crashLoop,
      endpoint: this.endpoint(),
    };
  }

  // The server's first TCP endpoint as the monitor reaches it, once it listens.
  endpoint() {
    return this.endpoints.length > 0 ? reachableAddress(this.endpoints[0]) : null;
  }

  write(line) {
    if (this.child && this.child.stdin.writable) {
      this.child.stdin.write(`${line}\n`);
    }
  }

  onLine(line) {
    this.ring.push(this.redact(line), 'server');
    const plain = line.replace(ANSI, '');
    const listening = LISTENING_TCP.exec(plain);
    if (listening) {
      this.endpoints.push(listening[1]);
    }
    if (this.state === 'starting' && READY.test(plain)) {
      this.state = 'running';
      this.log('The server is ready.');
    }
  }

  beginStop() {
    this.stopping = true;
    this.state = 'stopping';
    const child = this.child;
    const after = (ms, signal) => this.timers.setTimeout(() => {
      if (this.child === child) {
        this.log(`The server has not stopped after ${ms / 1000} s; sending ${signal}.`);
        child.kill(signal);
      }
    }, ms);
    this.stopTimers = [after(TERM_AFTER_MS, 'SIGTERM'), after(KILL_AFTER_MS, 'SIGKILL')];
  }

  onExit(child, code, signal) {
    if (this.child !== child) {
      return;
    }
    const now = this.now();
    const ranMs = now - this.startedAt;
    this.child = null;
    this.playerListToken = null;
    this.lastExit = { code, signal, at: now, ranMs };
    this.stopTimers.forEach((timer) => this.timers.clearTimeout(timer));
    this.stopTimers = [];
    if (this.pidFile) {
      fs.rmSync(this.pidFile, { force: true });
    }
    if (this.exiting) {
      this.stopping = false;
      this.state = 'stopped';
      this.log(`The server stopped (${describeExit(code, signal)}).`);
      this.exited();
      return;
    }
    if (this.stopping) {
      this.stopping = false;
      this.state = 'stopped';
      this.log(`The server stopped (${describeExit(code, signal)}).`);
      if (this.restartAfterStop) {
        this.restartAfterStop = false;
        this.startOrSay();
      }
      return;
    }
    const delay = this.policy.delayAfterExit(ranMs);
    this.state = 'crashed';
    this.restartAt = now + delay;
    this.restartTimer = this.timers.setTimeout(() => {
      this.restartTimer = null;
      this.restartAt = null;
      this.start({ automatic: true });
    }, delay);
    this.log(`The server ended without being asked (${describeExit(code, signal)}, after ${Math.round(ranMs / 1000)} s);` +
      ` starting it again in ${delay / 1000} s${this.policy.crashLoop ? ' (it keeps failing: crash loop)' : ''}.`);
  }

  // A start nobody waits on: a refusal goes to the console.
  startOrSay() {
    try {
      this.start();
    } catch (error) {
      this.log(error.message);
    }
  }

  cancelRestart() {
    if (this.restartTimer) {
      this.timers.clearTimeout(this.restartTimer);
    }
    this.restartTimer = null;
    this.restartAt = null;
  }
}

module.exports = { ChildServer, ChildError, reachableAddress, TERM_AFTER_MS, KILL_AFTER_MS };
