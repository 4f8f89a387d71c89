'use strict';

const assert = require('assert');
const fs = require('fs');
const os = require('os');
const path = require('path');
const test = require('node:test');

const { ServerConfig, hideSecrets, restoreSecrets, fileInFolder } = require('../server/serverConfig');
const { Secrets } = require('../server/secrets');
const { fakeConsoleReader } = require('./fakes');

const root = fs.realpathSync(fs.mkdtempSync(path.join(os.tmpdir(), 'monitor-config-')));
test.after(() => fs.rmSync(root, { recursive: true, force: true }));

const secrets = new Secrets(fakeConsoleReader());

const TEXT = [
  'set sv_hostname "Mine"',
  'set rcon_password "hunter2 with blanks"',
  '  seta   "sv_licenseKey"   abc123  ',
  'sv_secret NewTicketSecret99',
  'setr my_api_token KEY1',
  'set sv_maxClients 32',
  'set run_later "set rcon_password by-vstr"',
  '# set rcon_password "in a comment"',
].join('\n');

function makeConfig(files) {
  const folder = fs.mkdtempSync(path.join(root, 'server-'));
  for (const [name, text] of Object.entries(files)) {
    fs.mkdirSync(path.dirname(path.join(folder, name)), { recursive: true });
    fs.writeFileSync(path.join(folder, name), text);
  }
  return { folder, config: new ServerConfig({ file: () => path.join(folder, 'server.cfg'), folder: () => folder, secrets }) };
}

test('secret settings are hidden in every form that sets one, others shown as they are', () => {
  const { text, hidden } = hideSecrets(TEXT, secrets);
  assert.deepStrictEqual(hidden.sort(), ['my_api_token', 'rcon_password', 'run_later', 'sv_licensekey', 'sv_secret']);
  for (const secret of ['hunter2', 'abc123', 'NewTicketSecret99', 'KEY1', 'by-vstr']) {
    assert.ok(!text.includes(secret), secret);
  }
  assert.ok(text.includes('set sv_hostname "Mine"'));
  assert.ok(text.includes('set rcon_password "(hidden)"'));
  assert.ok(text.includes('sv_secret "(hidden)"'));
  assert.ok(text.includes('# set rcon_password "in a comment"'));
});

test('the placeholders come back as the file\'s values, in order; a changed value is taken', () => {
  const current = `${TEXT}\nset rcon_password second`;
  const edited = hideSecrets(current, secrets).text.replace('sv_maxClients 32', 'sv_maxClients 40')
    .replace('setr my_api_token "(hidden)"', 'setr my_api_token NEWKEY');
  const saved = restoreSecrets(edited, current, secrets);
  assert.ok(saved.includes('set rcon_password "hunter2 with blanks"'));
  assert.ok(saved.includes('set rcon_password second'));
  assert.ok(saved.includes('"sv_licenseKey"   abc123'));
  assert.ok(saved.includes('sv_secret NewTicketSecret99'));
  assert.ok(saved.includes('setr my_api_token NEWKEY'));
  assert.ok(saved.includes('set run_later "set rcon_password by-vstr"'));
  assert.ok(saved.includes('sv_maxClients 40'));
  assert.throws(() => restoreSecrets('set a b\nmumble_adminPass "(hidden)"\n', TEXT, secrets),
    /Line 2 keeps the hidden value of mumble_adminPass/);
});

test('the secrets of the files the configuration executes count, inside the server folder only', () => {
  const outside = path.join(root, 'outside.cfg');
  fs.writeFileSync(outside, 'set rcon_password from-outside\n');
  const { folder, config } = makeConfig({
    'server.cfg': 'exec secrets.cfg\nexec "sub/more.cfg"\nexec ../outside.cfg\nexec missing.cfg\nset sv_secret top-level\n',
    'secrets.cfg': 'set rcon_password "in an exec\'d file"\nexec server.cfg\nset y "sv_licenseKey in-a-value"\n',
    'sub/more.cfg': 'sv_licenseKey deeper-value\n',
  });
  fs.symlinkSync(outside, path.join(folder, 'link.cfg'));
  fs.appendFileSync(path.join(folder, 'server.cfg'), 'exec link.cfg\n');
  assert.deepStrictEqual(config.secretValues().sort(),
    ['deeper-value', "in an exec'd file", 'in-a-value', 'sv_licenseKey in-a-value', 'top-level']);
});

test('an exec target is a file of the server folder, or nothing', () => {
  const { folder } = makeConfig({ 'server.cfg': '', 'sub/a.cfg': '' });
  fs.symlinkSync('/etc/passwd', path.join(folder, 'passwd.cfg'));
  fs.symlinkSync(path.join(folder, 'sub'), path.join(folder, 'sublink'));
  const cases = [
    ['server.cfg', path.join(folder, 'server.cfg')],
    ['sub/a.cfg', path.join(folder, 'sub/a.cfg')],
    ['./sub/../server.cfg', path.join(folder, 'server.cfg')],
    ['sublink/a.cfg', path.join(folder, 'sub/a.cfg')],
    ['not-there-yet.cfg', path.join(folder, 'not-there-yet.cfg')],
    ['/etc/passwd', null],
    ['../server.cfg', null],
    ['sub/../../x.cfg', null],
    ['passwd.cfg', null],
    ['ostra:/system_resources/x.cfg', null],
    ['C:\\windows\\x.cfg', null],
    ['.', null],
    ['', null],
    ['a\0b', null],
    [undefined, null],
    [7, null],
  ];
  for (const [target, file] of cases) {
    assert.strictEqual(fileInFolder(folder, target), file, String(target));
  }
});

test('saving replaces the file whole and keeps the previous text and mode', () => {
  const { folder, config } = makeConfig({});
  const file = path.join(folder, 'server.cfg');
  fs.writeFileSync(file, TEXT, { mode: 0o600 });
  const backup = config.save(`${config.forEditor().text}\nset extra 1\n`);
  assert.strictEqual(backup, `${file}.bak`);
  assert.strictEqual(fs.readFileSync(backup, 'utf8'), TEXT);
  const saved = fs.readFileSync(file, 'utf8');
  assert.ok(saved.includes('hunter2 with blanks') && saved.endsWith('set extra 1\n'));
  assert.strictEqual(fs.statSync(file).mode & 0o777, 0o600);
  assert.deepStrictEqual(fs.readdirSync(folder).sort(), ['server.cfg', 'server.cfg.bak']);
});

test('what is not a configuration is refused and the file stays', () => {
  const { folder, config } = makeConfig({ 'server.cfg': 'set a 1\n' });
  const file = path.join(folder, 'server.cfg');
  for (const bad of [null, 7, 'set a\u0000b', 'x'.repeat(1024 * 1024 + 1)]) {
    assert.throws(() => config.save(bad));
  }
  assert.strictEqual(fs.readFileSync(file, 'utf8'), 'set a 1\n');
  assert.ok(!fs.existsSync(`${file}.bak`));
  fs.writeFileSync(file, 'x'.repeat(1024 * 1024 + 1));
  assert.throws(() => config.forEditor(), /no configuration/);
});

test('a first save without a file makes one and no backup', () => {
  const { folder, config } = makeConfig({});
  assert.strictEqual(config.save('set a 1\n'), null);
  assert.strictEqual(fs.readFileSync(path.join(folder, 'server.cfg'), 'utf8'), 'set a 1\n');
});
