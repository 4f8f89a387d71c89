// The monitor's small pieces: console arguments, the console ring, the
// login limit, sessions, administrators, daily restarts and tick times.
'use strict';

const assert = require('assert');
const crypto = require('crypto');
const test = require('node:test');

const { quoted, isResourceName, netId } = require('../server/commandText');
const { ConsoleRing } = require('../server/consoleRing');
const { LoginLimiter } = require('../server/loginLimiter');
const { Sessions } = require('../server/sessions');
const { DeviceCookies } = require('../server/deviceCookies');
const { oneLine } = require('../server/outsideText');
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

test('five tries a minute per key', () => {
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

test('a session is its cookie and its token together; it lives 12 hours and ends with its administrator', () => {
  let now = 0;
  const sessions = new Sessions(() => now);
  const ada = sessions.create('ada');
  const ada2 = sessions.create('ada');
  const bob = sessions.create('bob');
  const request = (s, token = s.csrf) => ({ cookie: `other=1; monitor_session=${s.id}`, 'x-csrf-token': token });
  assert.strictEqual(sessions.usable(request(ada)), ada);
  // The cookie alone, as another port of the host is sent it, is none.
  assert.strictEqual(sessions.usable({ cookie: `monitor_session=${ada.id}` }), null);
  assert.deepStrictEqual(sessions.fromRequest({ cookie: `monitor_session=${ada.id}` }), { session: ada, tokenMatches: false });
  assert.strictEqual(sessions.usable(request(ada, bob.csrf)), null);
  assert.strictEqual(sessions.usable({ cookie: 'monitor_session=forged', 'x-csrf-token': ada.csrf }), null);
  // A cookie of the same name set from elsewhere, sent first, does not hide the page's own.
  assert.strictEqual(sessions.usable({ cookie: `monitor_session=${bob.id}; monitor_session=${ada.id}`, 'x-csrf-token': ada.csrf }), ada);
  sessions.endAllOf('ada', ada);
  assert.strictEqual(sessions.usable(request(ada2)), null);
  assert.strictEqual(sessions.usable(request(ada)), ada);
  sessions.endAllOf('bob');
  assert.strictEqual(sessions.usable(request(bob)), null);
  const twelveHours = 12 * 60 * 60 * 1000;
  now = twelveHours - 1;
  assert.strictEqual(sessions.usable(request(ada)), ada);
  now = twelveHours;
  assert.strictEqual(sessions.usable(request(ada)), null);
  assert.strictEqual(Sessions.cookie(ada, true), `monitor_session=${ada.id}; Max-Age=43200; Path=/monitor/api; HttpOnly; SameSite=Strict; Secure`);
  assert.match(Sessions.cookie(null, false), /^monitor_session=; Max-Age=0; Path=\/monitor\/api; HttpOnly; SameSite=Strict$/);
});

test('a device cookie counts for the name it was issued to, and only when its signature holds', () => {
  const key = crypto.randomBytes(32);
  const devices = new DeviceCookies(() => key);
  const issued = devices.issue('ada', false).split(';')[0];
  assert.match(issued, /^monitor_device=[0-9a-f]{32}\.[0-9a-f]{64}$/);
  const nonce = issued.slice('monitor_device='.length, 'monitor_device='.length + 32);
  assert.strictEqual(devices.deviceOf(`x=1; ${issued}`, 'ada'), nonce);
  assert.strictEqual(devices.deviceOf(issued, 'bob'), null);
  assert.strictEqual(devices.deviceOf(issued.replace(/.$/, (c) => (c === '0' ? '1' : '0')), 'ada'), null);
  assert.strictEqual(new DeviceCookies(() => crypto.randomBytes(32)).deviceOf(issued, 'ada'), null);
  for (const header of ['', 'monitor_device=', 'monitor_device=zz.zz', 'monitor_device=.', undefined]) {
    assert.strictEqual(devices.deviceOf(header, 'ada'), null, String(header));
  }
  assert.strictEqual(devices.deviceOf(issued, undefined), null);
  assert.match(devices.issue('ada', true), /Path=\/monitor\/api; HttpOnly; SameSite=Strict; Secure$/);
});

test('text from outside is printed on one line with its control characters written out', () => {
  const cases = [
    ['ada', 'ada'],
    ['\x1b[2J\r\nMonitor: forged', '\\x1b[2J\\x0d\\x0aMonitor: forged'],
    ['tab\there', 'tab\\x09here'],
    ['back\\slash', 'back\\\\slash'],
    ['\u0085next\u2028line\u202eevil', '\\x85next\\u2028line\\u202eevil'],
    ['Grüße 東京 😀', 'Grüße 東京 😀'],
  ];
  for (const [text, printed] of cases) {
    assert.strictEqual(oneLine(text), printed);
    assert.ok(!/[\u0000-\u001f\u007f-\u009f]/.test(oneLine(text)));
  }
});

test('administrators: checked names and passwords, never the last one removed, the first only by themselves', () => {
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
  assert.throws(() => admins.remove('ada', 'ada'), /last administrator/);
  admins.add('bob', 'builder bob');
  admins.add('cy', 'cyan cyan');
  assert.strictEqual(admins.first(), 'ada');
  assert.throws(() => admins.remove('ada', 'bob'), /first administrator: only they/);
  admins.remove('cy', 'bob');
  admins.setPassword('bob', 'a new one!');
  assert.ok(admins.check('bob', 'a new one!') && !admins.check('bob', 'builder bob'));
  assert.throws(() => admins.setPassword('bob', 'short'), AdminError);
  assert.throws(() => admins.setPassword('nobody', 'long enough'), AdminError);
  admins.remove('ada', 'ada');
  assert.deepStrictEqual(admins.names(), ['bob']);
  assert.strictEqual(admins.first(), 'bob');
});

test('administrators kept before the first was marked: the oldest is the first; a record that does not read is none', () => {
  const values = new Map([
    ['admin:zed', JSON.stringify({ hash: 'hash:x', created: 5 })],
    ['admin:amy', JSON.stringify({ hash: 'hash:x', created: 9 })],
    ['admin:broken', '{not json'],
    ['admin:nohash', JSON.stringify({ created: 1 })],
  ]);
  const store = { get: (k) => values.get(k) ?? null, set: (k, v) => values.set(k, v), delete: (k) => values.delete(k),
    keys: (p) => [...values.keys()].filter((k) => k.startsWith(p)) };
  const admins = new Admins({ store, hash: (p) => `hash:${p}`, verify: (p, h) => h === `hash:${p}` });
  assert.strictEqual(admins.first(), 'zed');
  assert.strictEqual(admins.check('broken', 'whatever'), false);
  assert.strictEqual(admins.check('nohash', 'whatever'), false);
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
