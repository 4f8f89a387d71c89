'use strict';

const assert = require('assert');
const fs = require('fs');
const os = require('os');
const path = require('path');
const test = require('node:test');

const { ChildServer, ChildError, reachableAddress } = require('../server/childServer');
const { ConsoleRing } = require('../server/consoleRing');
const { FakeClock, fakeSpawn, settle } = require('./fakes');

const root = fs.mkdtempSync(path.join(os.tmpdir(), 'monitor-child-'));
test.after(() => fs.rmSync(root, { recursive: true, force: true }));

function makeServer() {
  const folder = fs.mkdtempSync(path.join(root, 'server-'));
  fs.writeFileSync(path.join(folder, 'server.cfg'), 'set a b\n');
  const clock = new FakeClock();
  const { spawn, children } = fakeSpawn();
  const ring = new ConsoleRing();
  const said = [];
  const child = new ChildServer({
    spawn, program: '/opt/QuovanServer', ring, timers: clock, now: clock.now,
    settings: { folder: () => folder, config: () => 'server.cfg' },
    log: (text) => said.push(text), pidFile: path.join(folder, 'monitor-server.pid'),
  });
  return { child, clock, children, ring, said, folder };
}

async function startReady(t) {
  t.child.start();
  const process = t.children[t.children.length - 1];
  process.print('[servernet] Listening on TCP 0.0.0.0:30120.\n[gamesrv] Server x is ready: 48 slots.\n');
  await settle();
  return process;
}

test('runs +exec server.cfg in the server folder and is running from its ready line', async () => {
  const t = makeServer();
  const process = await startReady(t);
  assert.deepStrictEqual(process.args, ['+exec', 'server.cfg']);
  assert.strictEqual(process.options.cwd, t.folder);
  assert.strictEqual(t.child.state, 'running');
  assert.strictEqual(t.child.endpoint(), '127.0.0.1:30120');
  assert.strictEqual(fs.readFileSync(path.join(t.folder, 'monitor-server.pid'), 'utf8'), '1000\n');
  assert.throws(() => t.child.start(), ChildError);
});

test('lines split across writes and colour codes still count', async () => {
  const t = makeServer();
  t.child.start();
  const process = t.children[0];
  process.print('\x1b[32m[gamesrv] Server x is re');
  await settle();
  assert.strictEqual(t.child.state, 'starting');
  process.print('ady: 1 slot.\x1b[0m\nsecond\n');
  await settle();
  assert.strictEqual(t.child.state, 'running');
  assert.deepStrictEqual(t.ring.tail(2), ['\x1b[32m[gamesrv] Server x is ready: 1 slot.\x1b[0m', 'second']);
});

test('a stop quits with the reason, then SIGTERM after 30 s and SIGKILL after 60 s', async () => {
  const t = makeServer();
  const process = await startReady(t);
  t.child.stop('Down for "maintenance"; back soon');
  await settle();
  assert.strictEqual(process.input.split('\n')[1], 'quit "Down for \'maintenance\'  back soon"');
  assert.strictEqual(t.child.state, 'stopping');
  t.clock.advance(29_999);
  assert.deepStrictEqual(process.signals, []);
  t.clock.advance(1);
  assert.deepStrictEqual(process.signals, ['SIGTERM']);
  t.clock.advance(30_000);
  assert.deepStrictEqual(process.signals, ['SIGTERM', 'SIGKILL']);
  process.exit(null, 'SIGKILL');
  assert.strictEqual(t.child.state, 'stopped');
  t.clock.advance(600_000);
  assert.strictEqual(t.children.length, 1, 'a stopped server is not started again');
  assert.ok(!fs.existsSync(path.join(t.folder, 'monitor-server.pid')));
});

test('each server is told a token of its own first, which the player list asks for', async () => {
  const t = makeServer();
  const first = await startReady(t);
  const [line] = first.input.split('\n');
  const token = /^set sv_playerListToken "([0-9a-f]{64})"$/.exec(line)[1];
  assert.deepStrictEqual(t.child.playerListHeaders(), { Authorization: `Bearer ${token}` });
  first.exit(1);
  assert.deepStrictEqual(t.child.playerListHeaders(), {});
  t.clock.advance(5000);
  await settle();
  assert.notStrictEqual(t.children[1].input.split('\n')[0], line);
  assert.ok(!t.ring.tail(10).some((text) => text.includes(token)));
});

test('stopping for the monitor\'s exit: the server quits, nothing starts it again, and then it is done', async () => {
  const t = makeServer();
  const process = await startReady(t);
  let done = false;
  t.child.stopForExit('The monitor stops.').then(() => {
    done = true;
  });
  await settle();
  assert.strictEqual(process.input.split('\n')[1], 'quit "The monitor stops."');
  assert.strictEqual(done, false);
  assert.throws(() => t.child.start(), /The monitor is stopping/);
  t.clock.advance(30_000);
  assert.deepStrictEqual(process.signals, ['SIGTERM']);
  process.exit(null, 'SIGTERM');
  await settle();
  assert.strictEqual(done, true);
  assert.strictEqual(t.child.state, 'stopped');
  t.clock.advance(600_000);
  assert.strictEqual(t.children.length, 1);

  // A server waiting for its restart is simply not started; none running is done at once.
  const waiting = makeServer();
  (await startReady(waiting)).exit(1);
  await waiting.child.stopForExit('bye');
  waiting.clock.advance(600_000);
  assert.strictEqual(waiting.children.length, 1);
  assert.strictEqual(waiting.child.state, 'stopped');
  await makeServer().child.stopForExit('bye');
});

test('a server that quits in time gets no signal', async () => {
  const t = makeServer();
  const process = await startReady(t);
  t.child.stop('bye');
  process.exit(1);
  t.clock.advance(120_000);
  assert.deepStrictEqual(process.signals, []);
  assert.deepStrictEqual(t.child.status().lastExit.code, 1);
});

test('unasked exits restart after 5, 10, 20 s up to 5 minutes; a long run starts over', async () => {
  const t = makeServer();
  let process = await startReady(t);
  const delays = [];
  for (let i = 0; i < 8; i += 1) {
    process.exit(1);
    assert.strictEqual(t.child.state, 'crashed');
    const { restartAt, lastExit } = t.child.status();
    delays.push(restartAt - lastExit.at);
    t.clock.advance(restartAt - lastExit.at - 1);
    assert.strictEqual(t.children.length, i + 1, 'not started before its time');
    t.clock.advance(1);
    assert.strictEqual(t.children.length, i + 2);
    process = t.children[i + 1];
  }
  assert.deepStrictEqual(delays, [5000, 10000, 20000, 40000, 80000, 160000, 300000, 300000]);
  assert.ok(t.child.status().crashLoop === false, 'starting again, not crashed');
  t.clock.advance(60_000);
  process.exit(1);
  assert.strictEqual(t.child.status().restartAt - t.child.status().lastExit.at, 5000);
  assert.ok(t.said.some((line) => line.includes('crash loop')));
});

test('stopping a crashed server cancels its restart; starting resets the back-off', async () => {
  const t = makeServer();
  let process = await startReady(t);
  process.exit(1);
  t.clock.advance(5000);
  t.children[1].exit(1);
  t.child.stop();
  assert.strictEqual(t.child.state, 'stopped');
  assert.strictEqual(t.child.status().restartAt, null);
  t.clock.advance(600_000);
  assert.strictEqual(t.children.length, 2);
  t.child.start();
  t.children[2].exit(1);
  assert.strictEqual(t.child.status().restartAt - t.child.status().lastExit.at, 5000);
});

test('quit typed at the console counts as a stop', async () => {
  const t = makeServer();
  const process = await startReady(t);
  t.child.send('quit "typed"');
  assert.strictEqual(t.child.state, 'stopping');
  process.exit(1);
  assert.strictEqual(t.child.state, 'stopped');
  assert.throws(() => t.child.send('status'), /not running/);
});

test('restart stops and starts again once the old server has ended', async () => {
  const t = makeServer();
  const process = await startReady(t);
  t.child.restart('new settings');
  assert.strictEqual(t.children.length, 1);
  process.exit(1);
  assert.strictEqual(t.children.length, 2);
  assert.strictEqual(t.child.state, 'starting');
});

test('a process that cannot be made counts as a failed start', async () => {
  const t = makeServer();
  t.child.start();
  const process = t.children[0];
  process.pid = undefined;
  process.emit('error', new Error('spawn EACCES'));
  assert.strictEqual(t.child.state, 'crashed');
  assert.ok(t.said.some((line) => line.includes('spawn EACCES')));
});

test('a missing folder or configuration is refused before anything starts', () => {
  const t = makeServer();
  fs.rmSync(path.join(t.folder, 'server.cfg'));
  assert.throws(() => t.child.start(), /has no server\.cfg/);
  assert.strictEqual(t.children.length, 0);
  assert.strictEqual(t.child.state, 'stopped');
});

test('wildcard endpoints are reached on loopback', () => {
  assert.strictEqual(reachableAddress('0.0.0.0:1'), '127.0.0.1:1');
  assert.strictEqual(reachableAddress('[::]:2'), '[::1]:2');
  assert.strictEqual(reachableAddress('10.0.0.5:3'), '10.0.0.5:3');
  assert.strictEqual(reachableAddress('nonsense'), null);
});
