'use strict';

const assert = require('assert');
const test = require('node:test');

const { ExecRule } = require('../server/execRule');
const { Secrets } = require('../server/secrets');
const { fakeConsoleReader } = require('./fakes');

// The server's settings as /setting.json tells them.
const HELD = {
  plain: 'say hello',
  inside: 'exec server.cfg',
  outside: 'exec /etc/passwd',
  hop: 'vstr outside',
  'hop-inside': 'say a; vstr inside',
  loop: 'vstr loop',
  'sets-secret': 'set rcon_password ********; say set',
  'hides-run': 'set inner ********; vstr inner',
  'sets-outside': 'set later "exec ../monitor-server.pid"',
  'then-runs': 'vstr later',
};

function rule(extra = {}) {
  const asked = [];
  const lookUp = async (name) => {
    asked.push(name);
    if (name === 'broken') {
      throw new Error('/setting.json did not answer within 3000 ms');
    }
    if (name === 'odd') {
      return { exists: true, secret: false, value: 7 };
    }
    if (name === 'rcon_password') {
      return { exists: true, secret: true };
    }
    const value = { ...HELD, ...extra }[name];
    return value === undefined ? { exists: false } : { exists: true, secret: false, value };
  };
  const execTarget = (file) => (typeof file === 'string' && !file.startsWith('/') && !file.includes('..') ? file : null);
  return { rule: new ExecRule({ secrets: new Secrets(fakeConsoleReader()), execTarget, lookUp }), asked };
}

test('a line runs files of the server folder only, also through what vstr would run', async () => {
  const cases = [
    // [typed line, status it is refused with or null, what the refusal says]
    ['exec /etc/passwd', 403, /^From the pages, exec runs only files inside the server's folder\.$/],
    ['status; EXEC "../x.cfg"', 403, /only files inside the server's folder/],
    ['exec server.cfg', null],
    ['vstr plain', null],
    ['vstr inside', null],
    ['vstr outside', 403, /vstr would run one outside it/],
    ['VSTR OUTSIDE', 403, /vstr would run one outside it/],
    ['vstr hop', 403, /vstr would run one outside it/],
    ['vstr hop-inside', null],
    ['vstr loop', null],
    ['vstr nothing-of-that-name', null],
    ['+vstr plain outside', 403, /vstr would run/],
    ['-vstr outside plain', 403, /vstr would run/],
    // What the line itself gives a setting, before or after it runs it.
    ['set plain "exec /etc/passwd"; vstr plain', 403, /vstr would run/],
    ['vstr plain; set plain "exec /etc/passwd"', 403, /vstr would run/],
    ['new_one "exec ../a.cfg"; vstr new_one', 403, /vstr would run/],
    ['set plain "exec inside.cfg"; vstr plain', null],
    ['vstr sets-outside; vstr later', 403, /vstr would run/],
    ['vstr then-runs; vstr sets-outside', 403, /vstr would run/],
    // A secret's value vstr does not run; a value with a secret hidden in
    // it runs when nothing it would run is hidden.
    ['set rcon_password "exec /etc/passwd"; vstr rcon_password', null],
    ['vstr sets-secret', null],
    ['vstr hides-run', 403, /vstr inner would run a value the pages are not shown/],
    ['vstr broken', 503, /^The server did not say what broken holds \(\/setting\.json did not answer within 3000 ms\)/],
    ['vstr odd', 503, /did not say what odd holds/],
    ['vstr "a\x1b[2Jb"; exec /x', 403, /only files/],
  ];
  for (const [line, status, message] of cases) {
    const { rule: check } = rule();
    if (status === null) {
      await check.check(line);
      continue;
    }
    await assert.rejects(check.check(line), (error) => {
      assert.strictEqual(error.status, status, line);
      assert.match(error.message, message, line);
      return true;
    }, line);
  }
});

test('a value a line sent gave counts before the server has run that line, until a later line changes it', async () => {
  const { rule: check } = rule();
  check.sent('set plain "exec /etc/passwd"');
  await assert.rejects(check.check('vstr plain'), /vstr would run one outside it/);
  check.sent('say nothing of plain');
  await assert.rejects(check.check('vstr Plain'), /vstr would run one outside it/);
  check.sent('set PLAIN "say bye"');
  await check.check('vstr plain');
});

test('each setting is asked once, and a chain of values too long to follow is refused', async () => {
  const { rule: check, asked } = rule();
  await check.check('vstr plain; vstr plain; vstr PLAIN; vstr loop');
  assert.deepStrictEqual(asked, ['plain', 'loop']);

  const chain = {};
  for (let i = 0; i < 100; i += 1) {
    chain[`c${i}`] = `vstr c${i + 1}`;
  }
  await assert.rejects(rule(chain).rule.check('vstr c0'), (error) => error.status === 403 && /too many/.test(error.message));
  // A shorter chain is followed to its end.
  await assert.rejects(rule({ ...chain, c20: 'exec /etc/shadow' }).rule.check('vstr c0'), /vstr would run one outside it/);
});
