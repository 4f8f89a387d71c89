// The monitor's small pieces: console arguments, the console ring, the
// login limit, sessions, administrators, daily restarts and tick times.
'use strict';

const assert = require('assert');
const test = require('node:test');

const { quoted, isResourceName, netId } = require('../server/commandText');
const { ConsoleRing } = require('../server/consoleRing');
const { LoginLimiter } = require('../server/loginLimiter');
const { Sessions, LIFETIME_MS } = require('../server/sessions');
const { Admins, AdminError } = require('../server/admins');
const { DailyRestarts, parseRestartTimes, nextRestart } = require('../server/dailyRestarts');
const { parseTickTimes, tickTimesBetween } = require('../server/perfWatch');

test('a typed value is one argument that cannot end the command', () => {
  assert.strictEqual(quoted('two words'), '"two words"');
  assert.strictEqual(quoted('a"; quit; "b'), '"a\'  quit  \'b"');
  assert.strictEqual(quoted('line\nbreak\r\x1b[0m'), '"line break  [0m"');
  assert.strictEqual(quoted('x'.repeat(500)).length, 202);
  assert.ok(isResourceName('my-res_1.2') && !isResourceName('a b') && !isResourceName('../x') && !isResourceName(''));
  assert.deepStrictEqual([netId(3), netId('12'), netId('1; quit'), netId('0x10'), netId(0), netId(65536), netId(2.5)],
    [3, 12, null, null, null, null, null]);
});

test('the ring keeps its last lines, numbered for a reconnecting reader', () => {
  const ring = new ConsoleRing(3);
  const seen = [];
  const stop = ring.subscribe((line) => seen.push(line.text));
  for (const text of ['a', 'b', 'c', 'd']) {
    ring.push(text);
  }
  stop();
  ring.push('e', 'monitor');
  assert.deepStrictEqual(ring.after(0).map((l) => l.text), ['c', 'd', 'e']);
  assert.deepStrictEqual(ring.after(4).map((l) => [l.id, l.source]), [[5, 'monitor']]);
  assert.deepStrictEqual(seen, ['a', 'b', 'c', 'd']);
  assert.ok(ring.push('x'.repeat(10000)).text.length < 8200);
});

test('five tries a minute per address', () => {
  let now = 0;
  const limiter = new LoginLimiter(() => now);
  for (let i = 0; i < 5; i += 1) {
    assert.strictEqual(limiter.take('a'), 0);
  }
  assert.strictEqual(limiter.take('a'), 60_000);
  assert.strictEqual(limiter.take('b'), 0);
  now = 30_000;
  assert.strictEqual(limiter.take('a'), 30_000);
  now = 60_000;
  assert.strictEqual(limiter.take('a'), 0);
});

test('a session lives 12 hours, ends at logout and with its administrator', () => {
  let now = 0;
  const sessions = new Sessions(() => now);
  const ada = sessions.create('ada');
  const bob = sessions.create('bob');
  const cookie = (s) => `other=1; monitor_session=${s.id}`;
  assert.strictEqual(sessions.fromCookies(cookie(ada)), ada);
  assert.strictEqual(sessions.fromCookies('monitor_session=forged'), null);
  sessions.endAllOf('bob');
  assert.strictEqual(sessions.fromCookies(cookie(bob)), null);
  now = LIFETIME_MS;
  assert.strictEqual(sessions.fromCookies(cookie(ada)), null);
  assert.match(Sessions.cookie(ada, true), /HttpOnly; SameSite=Strict; Secure$/);
  assert.match(Sessions.cookie(null, false), /^monitor_session=; Max-Age=0;/);
});

test('administrators: checked names and passwords, never the last one removed', () => {
  const values = new Map();
  const store = { get: (k) => values.get(k) ?? null, set: (k, v) => values.set(k, v), delete: (k) => values.delete(k),
    keys: (p) => [...values.keys()].filter((k) => k.startsWith(p)) };
  const hashed = [];
  const admins = new Admins({ store, hash: (p) => { hashed.push(p); return `hash:${p}`; }, verify: (p, h) => h === `hash:${p}` });
  admins.add('ada', 'correct horse');
  assert.ok(!values.get('admin:ada').includes('"correct horse"'));
  assert.throws(() => admins.add('ada', 'another one'), AdminError);
  assert.throws(() => admins.add('a b', 'long enough'), AdminError);
  assert.throws(() => admins.add('eve', 'short'), AdminError);
  assert.throws(() => admins.add('eve', 'x'.repeat(73)), AdminError);
  assert.ok(admins.check('ada', 'correct horse'));
  assert.ok(!admins.check('ada', 'wrong'));
  const hashesBefore = hashed.length;
  assert.ok(!admins.check('nobody', 'whatever'));
  assert.ok(hashed.length > hashesBefore, 'an unknown name costs a hash too');
  assert.throws(() => admins.remove('ada'), /last administrator/);
  admins.add('bob', 'builder bob');
  admins.remove('ada');
  assert.deepStrictEqual(admins.names(), ['bob']);
});

test('daily restart times, their announcements and the restart', () => {
  assert.deepStrictEqual(parseRestartTimes('16:30, 4:00 16:30'), [240, 990]);
  assert.strictEqual(parseRestartTimes('25:00'), null);
  assert.deepStrictEqual(parseRestartTimes(''), []);
  const evening = new Date(2030, 0, 1, 20, 0);
  assert.deepStrictEqual(nextRestart([240], evening), new Date(2030, 0, 2, 4, 0));

  let now = new Date(2030, 0, 1, 3, 40);
  const announced = [];
  const restarts = [];
  const daily = new DailyRestarts({ readTimes: () => '04:00', now: () => now, announce: (m) => announced.push(m),
    restart: (at) => restarts.push(at) });
  for (let minute = 40; minute <= 61; minute += 1) {
    now = new Date(2030, 0, 1, 3, minute);
    daily.check();
  }
  assert.deepStrictEqual(announced, [15, 5, 1]);
  assert.deepStrictEqual(restarts, [new Date(2030, 0, 1, 4, 0)]);
  assert.deepStrictEqual(daily.nextAt, new Date(2030, 0, 2, 4, 0));

  // A monitor that starts 3 minutes before gives one announcement.
  now = new Date(2030, 0, 1, 3, 57);
  const late = [];
  new DailyRestarts({ readTimes: () => '04:00', now: () => now, announce: (m) => late.push(m), restart: () => {} }).check();
  assert.deepStrictEqual(late, [3]);
});

test('tick times between two readings of the histograms', () => {
  const text = (count, sum, fast) => [
    `tickTime_bucket{name="svMain",le="0.005"} ${fast}`,
    `tickTime_bucket{name="svMain",le="0.01"} ${count}`,
    `tickTime_bucket{name="svMain",le="+Inf"} ${count}`,
    `tickTime_sum{name="svMain"} ${sum}`,
    `tickTime_count{name="svMain"} ${count}`,
  ].join('\n');
  const before = parseTickTimes(text(100, 0.1, 100)).svMain;
  const after = parseTickTimes(text(200, 0.8, 150)).svMain;
  const between = tickTimesBetween(before, after);
  assert.ok(Math.abs(between.mean - 7) < 1e-9);
  assert.strictEqual(between.p95, 10);
  assert.strictEqual(tickTimesBetween(after, after), null);
  assert.strictEqual(tickTimesBetween(null, before).p95, 5);
});
