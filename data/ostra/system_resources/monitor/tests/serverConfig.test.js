'use strict';

const assert = require('assert');
const fs = require('fs');
const os = require('os');
const path = require('path');
const test = require('node:test');

const { ServerConfig, hideSecrets, hideSecretsInLine, restoreSecrets, secretValues, isSecretSetting } = require('../server/serverConfig');

const root = fs.mkdtempSync(path.join(os.tmpdir(), 'monitor-config-'));
test.after(() => fs.rmSync(root, { recursive: true, force: true }));

const TEXT = [
  'set sv_hostname "Mine"',
  'set rcon_password "hunter2"',
  '  seta   "sv_licenseKey"   abc123  ',
  'sets steam_webApiKey KEY',
  'set sv_maxClients 32',
  '# set rcon_password "in a comment"',
].join('\n');

test('secret settings are hidden, others shown as they are', () => {
  const { text, hidden } = hideSecrets(TEXT);
  assert.deepStrictEqual(hidden, ['rcon_password', 'sv_licensekey', 'steam_webapikey']);
  for (const secret of ['hunter2', 'abc123', 'KEY']) {
    assert.ok(!text.includes(secret), secret);
  }
  assert.ok(text.includes('set sv_hostname "Mine"'));
  assert.ok(text.includes('set rcon_password "(hidden)"'));
  assert.ok(text.includes('# set rcon_password "in a comment"'));
  assert.ok(isSecretSetting('mumble_adminPass') && isSecretSetting('my_api_token') && !isSecretSetting('sv_hostname'));
});

test('the placeholders come back as the file\'s values; a changed value is taken', () => {
  const edited = hideSecrets(TEXT).text.replace('sv_maxClients 32', 'sv_maxClients 40').replace('KEY', 'x')
    .replace('sets steam_webApiKey "(hidden)"', 'sets steam_webApiKey NEWKEY');
  const saved = restoreSecrets(edited, TEXT);
  assert.ok(saved.includes('set rcon_password "hunter2"'));
  assert.ok(saved.includes('"sv_licenseKey"   abc123'));
  assert.ok(saved.includes('sets steam_webApiKey NEWKEY'));
  assert.ok(saved.includes('sv_maxClients 40'));
  assert.throws(() => restoreSecrets('set sv_secret "(hidden)"\n', TEXT), /no longer has/);
});

test('saving replaces the file whole and keeps the previous text and mode', () => {
  const file = path.join(root, 'server.cfg');
  fs.writeFileSync(file, TEXT, { mode: 0o600 });
  const config = new ServerConfig(() => file);
  const backup = config.save(`${config.forEditor().text}\nset extra 1\n`);
  assert.strictEqual(backup, `${file}.bak`);
  assert.strictEqual(fs.readFileSync(backup, 'utf8'), TEXT);
  const saved = fs.readFileSync(file, 'utf8');
  assert.ok(saved.includes('hunter2') && saved.endsWith('set extra 1\n'));
  assert.strictEqual(fs.statSync(file).mode & 0o777, 0o600);
  assert.deepStrictEqual(fs.readdirSync(root).sort(), ['server.cfg', 'server.cfg.bak']);
});

test('what is not a configuration is refused and the file stays', () => {
  const file = path.join(root, 'refused.cfg');
  fs.writeFileSync(file, 'set a 1\n');
  const config = new ServerConfig(() => file);
  for (const bad of [null, 7, 'set a\u0000b', 'x'.repeat(1024 * 1024 + 1)]) {
    assert.throws(() => config.save(bad));
  }
  assert.strictEqual(fs.readFileSync(file, 'utf8'), 'set a 1\n');
  assert.ok(!fs.existsSync(`${file}.bak`));
});

test('a first save without a file makes one and no backup', () => {
  const file = path.join(root, 'new.cfg');
  assert.strictEqual(new ServerConfig(() => file).save('set a 1\n'), null);
  assert.strictEqual(fs.readFileSync(file, 'utf8'), 'set a 1\n');
});

test('console lines hide what the server prints of its secrets', () => {
  const known = secretValues(TEXT);
  assert.deepStrictEqual(known, ['hunter2', 'abc123', 'KEY']);
  const cases = [
    ['[CmdSystem] rcon_password = hunter2', '[CmdSystem] rcon_password = (hidden)'],
    ['[CmdSystem] sv_secret = two words\x1b[0m', '[CmdSystem] sv_secret = (hidden)\x1b[0m'],
    ['[CmdSystem] \x1b[0m\x1b[0mrcon_password = ********\x1b[0m', '[CmdSystem] \x1b[0m\x1b[0mrcon_password = (hidden)\x1b[0m'],
    ['\x1b[0mset rcon_password x', '\x1b[0mset rcon_password (hidden)'],
    ['reset rcon_password x', 'reset rcon_password x'],
    ['[cmd]  "rcon_password" is "changed-since"', '[cmd]  "rcon_password" is "(hidden)"'],
    ['\x1b[0m\x1b[0m "rcon_password" is "typed"', '\x1b[0m\x1b[0m "rcon_password" is "(hidden)"'],
    ['[cmd] "sv_secret" is ""', '[cmd] "sv_secret" is ""'],
    ['> set sv_secret typed', '> set sv_secret (hidden)'],
    ['[script:x] the key was hunter2 all along', '[script:x] the key was (hidden) all along'],
    ['[cmd] "sv_hostname" is "Mine"', '[cmd] "sv_hostname" is "Mine"'],
    ['[CmdSystem] sv_maxClients = 32', '[CmdSystem] sv_maxClients = 32'],
    ['a password is needed', 'a password is needed'],
  ];
  for (const [line, shown] of cases) {
    assert.strictEqual(hideSecretsInLine(line, known), shown);
  }
});
