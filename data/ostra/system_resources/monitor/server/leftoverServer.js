// A game server an earlier monitor started and left running (the monitor
// was killed alone, and the server does not end with its input): it still
// holds the server's ports, so a new one could not start. The monitor keeps
// the pid of the server it runs in a file; at start it stops the one named
// there when that process is still this executable running `+exec` in the
// server folder, and leaves any other process alone.
'use strict';

const fs = require('fs');

const POLL_MS = 100;
const TERM_WAIT_MS = 10_000;

function readPid(pidFile) {
  try {
    const pid = Number.parseInt(fs.readFileSync(pidFile, 'utf8'), 10);
    return Number.isInteger(pid) && pid > 1 ? pid : null;
  } catch {
    return null;
  }
}

// Whether the process is the game server of this program and folder.
function isOurServer(pid, program, folder) {
  try {
    const exe = fs.readlinkSync(`/proc/${pid}/exe`);
    const cwd = fs.readlinkSync(`/proc/${pid}/cwd`);
    const args = fs.readFileSync(`/proc/${pid}/cmdline`, 'utf8').split('\0');
    return exe === fs.realpathSync(program) && cwd === fs.realpathSync(folder) && args.includes('+exec');
  } catch {
    return false;
  }
}

function alive(pid) {
  try {
    process.kill(pid, 0);
    return true;
  } catch {
    return false;
  }
}

// Resolves once no leftover server runs; says on the console what it did.
function stopLeftoverServer({ pidFile, program, folder, log, timers = globalThis }) {
  const pid = readPid(pidFile);
  if (!pid || !isOurServer(pid, program, folder)) {
    fs.rmSync(pidFile, { force: true });
    return Promise.resolve();
  }
  log(`A game server an earlier monitor started still runs (pid ${pid}); stopping it.`);
  process.kill(pid, 'SIGTERM');
  const started = Date.now();
  return new Promise((resolve) => {
    const look = () => {
      if (!alive(pid)) {
        fs.rmSync(pidFile, { force: true });
        resolve();
        return;
      }
      if (Date.now() - started > TERM_WAIT_MS) {
        process.kill(pid, 'SIGKILL');
      }
      timers.setTimeout(look, POLL_MS);
    };
    look();
  });
}

module.exports = { stopLeftoverServer };
