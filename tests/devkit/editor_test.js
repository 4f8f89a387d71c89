// The development-kit mode driven by a test editor of our own: it listens on
// the abstract socket, starts build/bin/QuovanServer -kydk <id> in its own
// network namespace (the caller runs it under `unshare -rn`) and checks the
// link's packets, the loopback-only endpoints and the ways the server ends.
//
// Usage: node editor_test.js <QuovanServer> <scratch folder>

'use strict';
const net = require('net');
const assert = require('assert');
const { spawn, execFileSync } = require('child_process');
const fs = require('fs');
const path = require('path');

const [serverPath, scratch] = process.argv.slice(2);

// Resources for the editor to load, start and stop: a table of resource
// data needs two resources or more. early, alpha and beta are Lua (beta
// holds a few hundred kilobytes; none runs again after its start), gamma is
// JavaScript. early is started as soon as the server says "started", as a
// rule before the figures begin, so it is idle by the time they do.
const scripts = {
  early: ['server.lua', "print('early runs')\n"],
  alpha: ['server.lua', "print('alpha runs')\n"],
  beta: ['server.lua', "held = {} for i = 1, 20000 do held[i] = tostring(i) end\nprint('beta runs')\n"],
  gamma: ['server.js', "console.log('gamma runs');\n"],
};
const resourceUris = Object.entries(scripts).map(([name, [file, text]]) => {
  const folder = path.join(scratch, 'editor-resources', name);
  fs.mkdirSync(folder, { recursive: true });
  fs.writeFileSync(path.join(folder, 'kymanifest.lua'), `ky_version 'cerulean'\ngame 'common'\nlua54 'yes'\nserver_script '${file}'\n`);
  fs.writeFileSync(path.join(folder, file), text);
  return 'file://' + folder + '#' + name;
});
// Packets an editor may get wrong: each is reported and skipped.
const badFrames = ['not json', '', '{}', '[]', '[0,"cmdlist",-1,null]', '[0,"cmdlist","7",null]', '[3,"cmd"]'];

// Each endpoint once: the game port's senders each bind a socket of their own
// beside the one that receives, and those sockets are the same endpoint.
function listening() {
  const endpoints = execFileSync('ss', ['-ltnuH'], { encoding: 'utf8' }).split('\n').filter((l) => l.trim())
    .map((l) => l.split(/\s+/))
    // A dual-stack socket bound to the v4-mapped loopback is 127.0.0.1 too.
    .map((fields) => ({ protocol: fields[0], address: fields[4].replace(/^\[::ffff:([0-9.]+)\]/, '$1') }))
    // The developer console port is the ring owner's in every mode, not the game's.
    .filter((endpoint) => !endpoint.address.endsWith(':29100'));
  const seen = new Map(endpoints.map((endpoint) => [`${endpoint.protocol} ${endpoint.address}`, endpoint.address]));
  return [...seen.values()];
}

// The UDP bind is done when its command returns, but the TCP listen is only
// queued on the stack's loop, which a busy machine may run after "ready".
function listeningBoth(deadlineMs = 10000) {
  const deadline = Date.now() + deadlineMs;
  let seen = listening();
  while (seen.length < 2 && Date.now() < deadline) {
    Atomics.wait(new Int32Array(new SharedArrayBuffer(4)), 0, 0, 20);
    seen = listening();
  }
  return seen;
}

// One editor session: resolves with what it saw, every packet in order.
function session(id, script, { listen = true, deadlineMs = 20000 } = {}) {
  return new Promise((resolve, reject) => {
    const seen = { packets: [], times: [], exitCode: null, exitAfterQuitMs: null };
    let child;
    let socket;
    const timer = setTimeout(() => { if (child) child.kill('SIGKILL'); reject(new Error('deadline; saw ' + JSON.stringify(seen.packets.slice(-5)))); }, deadlineMs);
    const send = (packet) => {
      const text = Buffer.from(typeof packet === 'string' ? packet : JSON.stringify(packet));
      const header = Buffer.alloc(4);
      header.writeUInt32LE(text.length);
      socket.write(Buffer.concat([header, text]));
    };
    const start = () => {
      child = spawn(serverPath, ['-kydk', id], { cwd: scratch, stdio: ['ignore', 'ignore', 'ignore'] });
      child.on('exit', (code) => {
        clearTimeout(timer);
        seen.exitCode = code;
        if (seen.quitAt) seen.exitAfterQuitMs = Date.now() - seen.quitAt;
        if (server) server.close();
        resolve(seen);
      });
    };
    let server = null;
    if (!listen) { start(); return; }
    server = net.createServer((s) => {
      socket = s;
      let buffer = Buffer.alloc(0);
      s.on('data', (chunk) => {
        buffer = Buffer.concat([buffer, chunk]);
        while (buffer.length >= 4) {
          const length = buffer.readUInt32LE(0);
          if (buffer.length < 4 + length) break;
          const packet = JSON.parse(buffer.subarray(4, 4 + length).toString('utf8'));
          buffer = buffer.subarray(4 + length);
          seen.packets.push(packet);
          seen.times.push(Date.now());
          script(packet, { send, seen, socket: s });
        }
      });
      s.on('error', () => {});
    });
    server.listen({ path: '\0kez-kydk-kyserver-ipc-' + id }, start);
  });
}

const events = (seen, name) => seen.packets.filter((p) => p[0] === 3 && p[1] === name);
const reply = (seen, id) => seen.packets.find((p) => (p[0] === 1 || p[0] === 2) && p[1] === id);

async function main() {
  // A full session: hand-shake, commands, resource methods, figures, quit.
  let beforeInit = null;
  let afterReady = null;
  const full = await session('e2e' + process.pid, (packet, { send, seen }) => {
    if (packet[0] === 3 && packet[1] === 'stdout' && packet[2][1].startsWith('Running in KyDK mode') && beforeInit === null) {
      beforeInit = listening();
      // Before start-up has made the resource manager: refused, not fatal.
      send([0, 'load', 19, [resourceUris[0]]]);
      send([3, 'initDone', null]);
    }
    if (packet[0] === 3 && packet[1] === 'started') {
      send([0, 'load', 20, [resourceUris[0]]]);
      send([0, 'start', 21, 'early']);
    }
    if (packet[0] === 3 && packet[1] === 'ready') {
      afterReady = listeningBoth();
      send([0, 'cmdlist', 1, null]);
      for (const bad of badFrames) send(bad);
      send([3, 'cmd', 'set editor_probe 42']);
      send([0, 'cmdlist', 2, null]);
      send([0, 'start', 3, 'missing']);
      send([0, 'stop', 4, ['missing']]);
      send([0, 'restart', 5, 7]);
      send([0, 'load', 6, 'text']);
      send([0, 'unload', 7, ['missing']]);
      send([0, 'reload', 8, []]);
      send([0, 'load', 9, ['file:///nonexistent/folder#nothing', 'no fragment']]);
      send([0, 'cmdlist', 4294967295, null]);
      send([0, 'load', 10, resourceUris.slice(1)]);
    }
    if (packet[0] === 1 && packet[1] === 10) send([0, 'start', 11, ['alpha', 'beta', 'gamma']]);
    // The figures of every resource, the Lua ones with their first memory sample.
    const listsAll = (p) => p[0] === 3 && p[1] === 'resource-datas' && ['early', 'alpha', 'beta', 'gamma'].every((n) => p[2].some((r) => r[0] === n)) &&
      p[2].filter((r) => r[0] !== 'gamma').every((r) => r[3] > 0);
    if (listsAll(packet) && !seen.stopSent) {
      seen.allListed = packet[2];
      seen.stopSent = true;
      send([0, 'stop', 12, 'alpha']);
    }
    if (packet[0] === 3 && packet[1] === 'resource-datas' && events(seen, 'resource-datas').length >= 4 && reply(seen, 4294967295) &&
        reply(seen, 12) && !seen.quitAt) {
      seen.quitAt = Date.now();
      send([3, 'cmd', 'quit']);
    }
  });

  const stdout = events(full, 'stdout').map((p) => p[2][1]);
  assert.ok(stdout[0].startsWith('Running in KyDK mode'), 'the start-up trace comes first: ' + stdout[0]);
  assert.ok(stdout.indexOf('Initialized\n') > 0, 'initDone is acknowledged in print order');
  assert.deepStrictEqual(beforeInit, [], 'nothing listens before initDone');
  assert.deepStrictEqual([...new Set(afterReady)].sort(), ['127.0.0.1:30120'], 'TCP and UDP on loopback only: ' + afterReady);
  assert.strictEqual(afterReady.length, 2, 'one TCP and one UDP endpoint');
  const order = full.packets.filter((p) => p[0] === 3 && (p[1] === 'started' || p[1] === 'ready')).map((p) => p[1]);
  assert.deepStrictEqual(order, ['started', 'ready']);

  const list = reply(full, 2)[2];
  const probes = list.filter((e) => e.name.toLowerCase() === 'editor_probe');
  assert.deepStrictEqual(probes, [{ name: 'editor_probe', type: 'var', value: '42' }], '"cmd" ran the set');
  const names = list.map((e) => e.name.toLowerCase());
  assert.strictEqual(new Set(names).size, names.length, 'each name once');
  assert.ok(list.some((e) => e.name === 'quit' && e.type === 'cmd'));
  assert.strictEqual(reply(full, 4294967295)[0], 1, 'the largest id is echoed');

  assert.deepStrictEqual(reply(full, 3), [2, 3, 'resource is not loaded']);
  assert.deepStrictEqual(reply(full, 4), [1, 4, [['missing', 'resource is not loaded']]]);
  assert.deepStrictEqual(reply(full, 5), [2, 5, 'Payload must be a string or array of strings']);
  assert.deepStrictEqual(reply(full, 6), [2, 6, 'payload must be an array']);
  assert.deepStrictEqual(reply(full, 7), [1, 7, null]);
  assert.deepStrictEqual(reply(full, 8), [1, 8, null]);
  assert.deepStrictEqual(reply(full, 9), [1, 9, { 'file:///nonexistent/folder#nothing': false, 'no fragment': false }]);
  assert.ok(stdout.includes(' - not-even-loaded missing\n'));

  // The resources the editor loads, started and stopped through the methods,
  // with their events before each method's reply.
  const at = (predicate) => full.packets.findIndex(predicate);
  assert.deepStrictEqual(reply(full, 19), [2, 19, 'the server has not started yet']);
  assert.deepStrictEqual(reply(full, 20), [1, 20, { [resourceUris[0]]: true }]);
  assert.deepStrictEqual(reply(full, 21), [1, 21, true]);
  assert.deepStrictEqual(reply(full, 10), [1, 10, Object.fromEntries(resourceUris.slice(1).map((uri) => [uri, true]))]);
  assert.deepStrictEqual(reply(full, 11), [1, 11, [['alpha', true], ['beta', true], ['gamma', true]]]);
  for (const name of ['alpha', 'beta', 'gamma']) {
    const started = at((p) => p[0] === 3 && p[1] === 'resource-start' && p[2] === name);
    assert.ok(started >= 0 && started < at((p) => p[0] === 1 && p[1] === 11), 'resource-start for ' + name + ' before the reply');
  }
  assert.ok(stdout.includes('alpha runs'), 'the loaded resource ran');
  assert.deepStrictEqual(reply(full, 12), [1, 12, true]);
  const stopped = at((p) => p[0] === 3 && p[1] === 'resource-stop' && p[2] === 'alpha');
  assert.ok(stopped >= 0 && stopped < at((p) => p[0] === 1 && p[1] === 12), 'resource-stop before the reply');
  assert.ok(!events(full, 'resource-stop').some((p) => p[2] === 'beta'), 'only the stopped resource');

  const datas = events(full, 'resource-datas');
  assert.ok(datas.length >= 4);
  for (const d of datas) {
    assert.ok(Array.isArray(d[2]));
    assert.ok(!d[2].some((r) => r[0] === '_kez_internal'));
  }
  const listed = full.allListed;
  assert.ok(listed, 'every started resource listed, the Lua ones with their memory');
  assert.deepStrictEqual(listed.map((r) => r[0]).sort(), ['alpha', 'beta', 'early', 'gamma']);
  const byName = Object.fromEntries(listed.map((r) => [r[0], r]));
  for (const row of listed) {
    assert.strictEqual(row.length, 5);
    assert.ok(row.slice(1, 3).every((v) => typeof v === 'number' && v >= 0), 'CPU ms and share: ' + row);
    assert.strictEqual(row[4], -1, 'no streaming figure');
  }
  // A Lua state holds some tens of kilobytes; beta's table hundreds more.
  assert.ok(byName.alpha[3] > 10000 && byName.alpha[3] < 50000000, 'alpha memory ' + byName.alpha[3]);
  assert.ok(byName.early[3] > 10000, 'a resource idle since before the figures began has its memory: ' + byName.early[3]);
  assert.ok(byName.beta[3] > byName.alpha[3] + 500000, 'beta holds its table: ' + byName.beta[3] + ' vs ' + byName.alpha[3]);
  assert.strictEqual(byName.gamma[3], -1, 'the JavaScript runtime gives no figure');

  // Every bad frame was reported, in order, and cost nothing else.
  const skipped = stdout.filter((text) => text.includes('Skipped a packet from the editor: '));
  assert.strictEqual(skipped.length, badFrames.length, 'one report per bad frame: ' + JSON.stringify(skipped));
  assert.ok(skipped[0].includes('Invalid IPC JSON packet, the text is not JSON'), skipped[0]);
  assert.ok(skipped[1].includes('the frame is empty'), skipped[1]);
  assert.ok(skipped[4].includes('the request id is not an unsigned 32-bit number'), skipped[4]);
  assert.ok(!stdout.some((text) => text.includes('ERROR')), 'no channel error');
  const afterStop = full.packets.slice(stopped).filter((p) => p[0] === 3 && p[1] === 'resource-datas');
  assert.ok(afterStop.length > 0 && afterStop.every((d) => !d[2].some((r) => r[0] === 'alpha')),
    'a stopped resource leaves the table');
  // About every 333 ms: the mean gap of the packets, loosely bounded for a busy machine.
  const times = full.packets.map((p, i) => [p, full.times[i]]).filter(([p]) => p[0] === 3 && p[1] === 'resource-datas').map(([, t]) => t);
  const meanGap = (times[times.length - 1] - times[0]) / (times.length - 1);
  assert.ok(meanGap > 150 && meanGap < 1500, 'resource-datas every ' + meanGap + ' ms');
  assert.strictEqual(full.exitCode !== null, true);
  assert.ok(full.exitAfterQuitMs < 2500, 'quit ends the process within about a second: ' + full.exitAfterQuitMs);

  // The editor goes away after the hand-shake: the server stops.
  const closed = await session('close' + process.pid, (packet, { send, socket }) => {
    if (packet[0] === 3 && packet[1] === 'stdout' && packet[2][1].startsWith('Running in KyDK mode')) send([3, 'initDone', null]);
    if (packet[0] === 3 && packet[1] === 'ready') socket.end();
  });
  assert.ok(closed.exitCode !== null, 'closing the editor stops the server');

  // Nobody listening: the server exits without binding anything.
  const alone = await session('alone' + process.pid, () => {}, { listen: false });
  assert.ok(alone.exitCode !== null);
  assert.deepStrictEqual(listening(), []);
  console.log('devkit editor test passed');
}

main().catch((error) => { console.error(error); process.exit(1); });
