// "stdout" lines per second reaching an editor in print order: a resource
// prints LINES numbered lines on one command, and the time from the command
// to the last line is taken twice, side by side in one run:
//   - kydk: the development-kit mode, every line a "stdout" packet on the
//     editor's abstract socket (this script is the editor);
//   - plain: the same server and resource in the ordinary mode, the lines
//     read from its standard output through a pipe (the peer).
// Target: at least 50,000 lines per second in the kydk mode.
//
// Usage: node stdout_lines.js <QuovanServer> <scratch folder> <lines> <repeats>
// (run in a network namespace of its own: both modes bind port 30120).

'use strict';
const net = require('net');
const fs = require('fs');
const path = require('path');
const { spawn } = require('child_process');

const [serverPath, scratch, linesText, repeatsText] = process.argv.slice(2);
const LINES = Number(linesText);
const REPEATS = Number(repeatsText);
const DEADLINE_MS = 120000;

const folder = path.join(scratch, 'resources', 'flood');
fs.mkdirSync(folder, { recursive: true });
fs.writeFileSync(path.join(folder, 'kymanifest.lua'), "ky_version 'cerulean'\ngame 'common'\nlua54 'yes'\nserver_script 'server.lua'\n");
fs.writeFileSync(path.join(folder, 'server.lua'), `
RegisterCommand('flood', function(_, args)
  for i = 1, tonumber(args[1]) do print('flood ' .. i) end
  print('flood done')
end, false)
print('flood ready')
`);
fs.writeFileSync(path.join(scratch, 'server.cfg'), 'ensure flood\n');

// Counts the numbered lines in the texts it is given; fails on a line out
// of order, resolves with the time the last one came.
function lineCounter(resolve, reject) {
  let next = 1;
  let pending = '';
  return (text) => {
    pending += text;
    const parts = pending.split('\n');
    pending = parts.pop();
    for (const part of parts) {
      const match = /flood (\d+)/.exec(part);
      if (!match) continue;
      if (Number(match[1]) !== next) {
        reject(new Error(`line ${match[1]} came where ${next} was due`));
        return;
      }
      if (++next > LINES) resolve(process.hrtime.bigint());
    }
  };
}

function withDeadline(promise, what) {
  let timer;
  return Promise.race([promise, new Promise((_, reject) => {
    timer = setTimeout(() => reject(new Error(what + ': deadline')), DEADLINE_MS);
  })]).finally(() => clearTimeout(timer));
}

// One kydk session: seconds from the command to the last line.
function kydkRun(round) {
  return withDeadline(new Promise((resolve, reject) => {
    const id = `bench${process.pid}r${round}`;
    let socket;
    let child;
    let start;
    const send = (packet) => {
      const text = Buffer.from(JSON.stringify(packet));
      const header = Buffer.alloc(4);
      header.writeUInt32LE(text.length);
      socket.write(Buffer.concat([header, text]));
    };
    const counted = new Promise((done, fail) => {
      const count = lineCounter(done, fail);
      const server = net.createServer((s) => {
        socket = s;
        let buffer = Buffer.alloc(0);
        s.on('data', (chunk) => {
          buffer = buffer.length ? Buffer.concat([buffer, chunk]) : chunk;
          let offset = 0;
          while (buffer.length - offset >= 4) {
            const length = buffer.readUInt32LE(offset);
            if (buffer.length - offset < 4 + length) break;
            const packet = JSON.parse(buffer.toString('utf8', offset + 4, offset + 4 + length));
            offset += 4 + length;
            if (packet[0] === 3 && packet[1] === 'stdout') {
              if (packet[2][1].startsWith('Running in KyDK mode')) send([3, 'initDone', null]);
              if (packet[2][0] === 'script:flood') count(packet[2][1]);
            } else if (packet[0] === 3 && packet[1] === 'ready') {
              send([0, 'load', 1, ['file://' + folder + '#flood']]);
            } else if (packet[0] === 1 && packet[1] === 1) {
              send([0, 'start', 2, 'flood']);
            } else if (packet[0] === 1 && packet[1] === 2) {
              start = process.hrtime.bigint();
              send([3, 'cmd', `flood ${LINES}`]);
            }
          }
          buffer = buffer.subarray(offset);
        });
        s.on('error', () => {});
      });
      server.listen({ path: '\0kez-kydk-kyserver-ipc-' + id }, () => {
        child = spawn(serverPath, ['-kydk', id], { cwd: scratch, stdio: 'ignore' });
        child.on('exit', () => server.close());
      });
    });
    counted.then((end) => {
      send([3, 'cmd', 'quit']);
      child.on('exit', () => resolve(Number(end - start) / 1e9));
    }, (error) => { child.kill('SIGKILL'); reject(error); });
  }), 'kydk');
}

// The same in the ordinary mode, through the server's standard output.
function plainRun() {
  return withDeadline(new Promise((resolve, reject) => {
    const child = spawn(serverPath, ['+exec', 'server.cfg'], { cwd: scratch, stdio: ['pipe', 'pipe', 'ignore'] });
    let start = null;
    let seenReady = '';
    const counted = new Promise((done, fail) => {
      const count = lineCounter(done, fail);
      child.stdout.on('data', (chunk) => {
        const text = chunk.toString('utf8');
        if (start === null) {
          seenReady += text;
          if (seenReady.includes('flood ready')) {
            start = process.hrtime.bigint();
            child.stdin.write(`flood ${LINES}\n`);
          }
          return;
        }
        count(text);
      });
    });
    counted.then((end) => {
      child.stdin.write('quit\n');
      child.on('exit', () => resolve(Number(end - start) / 1e9));
    }, (error) => { child.kill('SIGKILL'); reject(error); });
  }), 'plain');
}

async function main() {
  let kydk = Infinity;
  let plain = Infinity;
  for (let round = 0; round < REPEATS; ++round) {
    kydk = Math.min(kydk, await kydkRun(round));
    plain = Math.min(plain, await plainRun());
  }
  const kydkRate = LINES / kydk;
  const plainRate = LINES / plain;
  console.log('mode      lines   best s   lines/s');
  console.log(`kydk   ${String(LINES).padStart(8)} ${kydk.toFixed(3).padStart(8)} ${Math.round(kydkRate).toString().padStart(9)}`);
  console.log(`plain  ${String(LINES).padStart(8)} ${plain.toFixed(3).padStart(8)} ${Math.round(plainRate).toString().padStart(9)}`);
  console.log(`kydk/plain rate: ${(kydkRate / plainRate).toFixed(2)}`);
  console.log(`target: kydk >= 50000 lines/s in order: ${kydkRate >= 50000 ? 'met' : 'MISSED'}`);
  return kydkRate >= 50000 ? 0 : 1;
}

main().then((status) => process.exit(status), (error) => { console.error(error); process.exit(1); });
