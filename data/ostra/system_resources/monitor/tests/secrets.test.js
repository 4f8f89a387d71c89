'use strict';

const assert = require('assert');
const test = require('node:test');

const { Secrets } = require('../server/secrets');
const { fakeConsoleReader } = require('./fakes');

test('a typed command shows with what it sets secret hidden, also after text of several bytes a character', () => {
  const secrets = new Secrets(fakeConsoleReader());
  const cases = [
    ['set rcon_password "two words here"', 'set rcon_password (hidden)'],
    ['sv_secret NewTicketSecret99', 'sv_secret (hidden)'],
    ['say "Grüße, 東京"; set rcon_password ünïcode-pw', 'say "Grüße, 東京"; set rcon_password (hidden)'],
    ['status', 'status'],
    ['set x "set rcon_password set-by-vstr"; vstr x', 'set x (hidden); vstr x'],
    ['set y "set sv_hostname shown-name"', 'set y "set sv_hostname shown-name"'],
  ];
  for (const [typed, shown] of cases) {
    assert.strictEqual(secrets.hideInCommand(typed), shown);
  }
  // What was typed is hidden in the server's output from then on, and so
  // is the secret inside a value that sets one.
  assert.strictEqual(secrets.hideInLine('[script:x] got two words here and ünïcode-pw, then set-by-vstr'),
    '[script:x] got (hidden) and (hidden), then (hidden)');
});

test('lines the server prints of its secrets are hidden', () => {
  const secrets = new Secrets(fakeConsoleReader());
  const known = ['hunter2', 'abc'];
  const cases = [
    ['[CmdSystem] rcon_password = hunter2', '[CmdSystem] rcon_password = (hidden)'],
    ['[CmdSystem] sv_secret = two words\x1b[0m', '[CmdSystem] sv_secret = (hidden)\x1b[0m'],
    ['[CmdSystem] \x1b[0m\x1b[0mrcon_password = ********\x1b[0m', '[CmdSystem] \x1b[0m\x1b[0mrcon_password = (hidden)\x1b[0m'],
    ['[CmdSystem] mumble_adminPass = pw', '[CmdSystem] mumble_adminPass = (hidden)'],
    ['[cmd]  "rcon_password" is "changed-since"', '[cmd]  "rcon_password" is "(hidden)"'],
    ['[cmd] "sv_secret" is ""', '[cmd] "sv_secret" is ""'],
    ['[script:x] the key was hunter2 all along', '[script:x] the key was (hidden) all along'],
    ['[script:x] abc is too short to hide everywhere', '[script:x] abc is too short to hide everywhere'],
    ['[cmd] "sv_hostname" is "Mine"', '[cmd] "sv_hostname" is "Mine"'],
    ['[CmdSystem] sv_maxClients = 32', '[CmdSystem] sv_maxClients = 32'],
    ['a password is needed', 'a password is needed'],
  ];
  for (const [line, shown] of cases) {
    assert.strictEqual(secrets.hideInLine(line, known), shown);
  }
});

test('the server is asked once per name, and an answer that is not a list counts as none', () => {
  let asked = 0;
  const secrets = new Secrets({ isSecret: () => { asked += 1; return true; }, settingValues: () => null, commands: () => 'x' });
  secrets.isSecret('Rcon_Password');
  secrets.isSecret('rcon_password');
  assert.strictEqual(asked, 1);
  assert.deepStrictEqual(secrets.spans('set rcon_password x'), []);
  assert.deepStrictEqual(secrets.commands('exec x'), []);
});
