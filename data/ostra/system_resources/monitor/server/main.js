// The administration resource of the monitor mode: runs the game server as
// its child and serves the pages that show and steer it (state, console,
// players, resources, performance, configuration) behind a login.
//
// Start-up waits until the monitor has run its command line and
// monitor_autoexec.cfg (the setting monitorConfigured), so that settings
// from either count. Then it serves the pages on monitor_endpoint unless
// the operator added an endpoint of their own, stops a game server an
// earlier monitor left running, starts the game server, and prints the
// one-time setup link while no administrator exists.
//
// A SIGTERM or SIGINT to the monitor comes here as "monitor:exitRequested":
// the game server is stopped as Stop does, and "monitor:readyToExit" then
// lets the monitor end.
'use strict';

const childProcess = require('child_process');
const crypto = require('crypto');
const net = require('net');
const os = require('os');
const path = require('path');

const { Admins, AdminError } = require('./admins');
const { BanList } = require('./banList');
const { ChildServer, ChildError } = require('./childServer');
const { getJson, getText } = require('./childHttp');
const { ConfigError, ServerConfig, fileInFolder } = require('./serverConfig');
const { ConsoleRing } = require('./consoleRing');
const { DailyRestarts } = require('./dailyRestarts');
const { DeviceCookies } = require('./deviceCookies');
const { ExecRule } = require('./execRule');
const { HttpApp, HttpError, jsonAnswer } = require('./httpApp');
const { LoginLimiter } = require('./loginLimiter');
const { oneLine } = require('./outsideText');
const { Secrets } = require('./secrets');
const { MonitorSettings } = require('./settings');
const { PerfWatch } = require('./perfWatch');
const { ResourceScan } = require('./resourceScan');
const { ServerWatch } = require('./serverWatch');
const { Sessions, randomToken } = require('./sessions');
const { loadStaticFiles } = require('./staticFiles');
const { stopLeftoverServer } = require('./leftoverServer');

const { addAdminRoutes } = require('./routes/admins');
const { addAuthRoutes } = require('./routes/auth');
const { addBanRoutes } = require('./routes/bans');
const { addConfigRoutes } = require('./routes/config');
const { addConsoleRoutes } = require('./routes/console');
const { addPerfRoutes } = require('./routes/perf');
const { addPlayerRoutes } = require('./routes/players');
const { addResourceRoutes } = require('./routes/resources');
const { addServerRoutes } = require('./routes/server');

const RESOURCE = GetCurrentResourceName();
const RESOURCE_FOLDER = GetResourcePath(RESOURCE);
const settings = new MonitorSettings((name, fallback) => GetConvar(name, fallback));
const ring = new ConsoleRing();

// Every action goes on the monitor's own console, and into the page's
// console among the server's lines.
function log(text, { toRing = true } = {}) {
  console.log(text);
  if (toRing) {
    ring.push(text, 'monitor');
  }
}

const storedValues = {
  get: (key) => GetResourceKvpString(key) ?? null,
  set: (key, value) => {
    SetResourceKvp(key, value);
    if (GetResourceKvpString(key) !== value) {
      throw new AdminError('The monitor could not store that (its console says why).');
    }
  },
  delete: (key) => DeleteResourceKvp(key),
  keys: (prefix) => {
    const keys = [];
    const handle = StartFindKvp(prefix);
    if (handle === -1) {
      return keys;
    }
    for (let key = FindKvp(handle); key; key = FindKvp(handle)) {
      keys.push(key);
    }
    EndFindKvp(handle);
    return keys;
  },
};

// The key that signs device cookies, made once and kept with the
// administrators.
function deviceKey() {
  const KEY = 'monitor:deviceKey';
  let key = storedValues.get(KEY);
  if (!key) {
    key = crypto.randomBytes(32).toString('hex');
    storedValues.set(KEY, key);
  }
  return Buffer.from(key, 'hex');
}

const admins = new Admins({ store: storedValues, hash: GetPasswordHash, verify: VerifyPasswordHash });
const sessions = new Sessions();
const devices = new DeviceCookies(deviceKey);
const limiter = new LoginLimiter();
const pidFile = path.join(settings.root(), 'monitor-server.pid');
// The server's own reading of console text and its list of secrets.
const secrets = new Secrets({
  isSecret: (name) => IsSecretSetting(name),
  settingValues: (text) => FindSettingValues(text),
  commands: (text) => SplitConsoleCommands(text),
});
const config = new ServerConfig({
  file: () => path.join(settings.serverFolder(), settings.serverConfig()),
  folder: () => settings.serverFolder(),
  secrets,
});
const bans = new BanList({ folder: () => settings.serverFolder() });

// The values the configuration and the files it executes give secret
// settings, read again at most every 2 s, are hidden wherever the server's
// output holds them.
let knownSecrets = { values: [], readAt: 0 };
function redact(line) {
  if (Date.now() - knownSecrets.readAt > 2000) {
    let values = [];
    try {
      values = config.secretValues();
    } catch {
      // No file to read: only the settings' names tell secrets then.
    }
    knownSecrets = { values, readAt: Date.now() };
  }
  return secrets.hideInLine(line, knownSecrets.values);
}

// The names the pages answer for: any address (a page of another site
// cannot make the browser send one), this machine's names, and the ones
// monitor_hostNames adds (a reverse proxy's).
function hostAllowed(name) {
  if (net.isIP(name) !== 0 || (name.startsWith('[') && net.isIPv6(name.slice(1, -1)))) {
    return true;
  }
  return ['localhost', os.hostname().toLowerCase(), ...settings.hostNames()].includes(name);
}

const child = new ChildServer({
  spawn: childProcess.spawn,
  program: process.execPath,
  settings: { folder: () => settings.serverFolder(), config: () => settings.serverConfig() },
  ring,
  log,
  redact,
  pidFile,
});
const watch = new ServerWatch({ child, getJson });
const perf = new PerfWatch({ child, watch, getText });
const scan = new ResourceScan({ trigger: TriggerEvent, onEvent: AddEventHandler });
const dailyRestarts = new DailyRestarts({
  readTimes: () => settings.restartTimes(),
  announce: (minutes) => log(`The server restarts in ${minutes} minute${minutes === 1 ? '' : 's'} (daily restart).`),
  restart: () => {
    if (child.state === 'running' || child.state === 'starting') {
      log('Daily restart.');
      child.restart('Daily restart: the server will be back in a minute.');
    }
  },
  warn: (text) => log(text),
});

// The one-time setup token, while no administrator exists.
let setupToken = null;
const setup = {
  token: () => setupToken,
  used: () => {
    setupToken = null;
  },
};

// Module refusals and the HTTP status that tells them.
function refusals(error) {
  if (error instanceof AdminError || error instanceof ConfigError) {
    return new HttpError(400, error.message);
  }
  if (error instanceof ChildError) {
    return new HttpError(409, error.message);
  }
  return null;
}

const app = new HttpApp({ sessions, hostAllowed, refusals, log });
const files = loadStaticFiles(path.join(RESOURCE_FOLDER, 'web'));
for (const [name, file] of Object.entries(files)) {
  const answer = () => ({ status: 200, headers: { 'Content-Type': file.type, 'Cache-Control': 'no-cache' }, body: file.body });
  app.route('GET', name, { auth: false }, answer);
  if (name === '/index.html') {
    app.route('GET', '/', { auth: false }, answer);
  }
}
addAuthRoutes(app, { admins, sessions, devices, limiter, setup, log });
addAdminRoutes(app, { admins, sessions, devices, limiter, log });
addServerRoutes(app, { child, settings, dailyRestarts, log });
// What vstr would run, asked of the game server with the monitor's token.
function lookUpSetting(name) {
  const address = child.endpoint();
  if (!address || !['starting', 'running', 'stopping'].includes(child.state)) {
    return Promise.resolve({ exists: false });
  }
  return getJson(address, `/setting.json?name=${encodeURIComponent(name)}`, child.playerListHeaders());
}
const execRule = new ExecRule({ secrets, execTarget: (file) => fileInFolder(settings.serverFolder(), file), lookUp: lookUpSetting });
addConsoleRoutes(app, { ring, child, sessions, secrets, redact, execRule, log });
addPlayerRoutes(app, { watch, child, log });
addBanRoutes(app, { bans, child, log });
addResourceRoutes(app, { scan, watch, child, settings, log });
addPerfRoutes(app, { perf });
addConfigRoutes(app, { config, log });
app.route('GET', '/api/health', { auth: false }, () => jsonAnswer(200, { ok: true }));
SetHttpHandler((request, response) => app.handle(request, response));

// Serves the pages on monitor_endpoint unless an endpoint listens already;
// gives where they are for the console ("/monitor/" alone when nothing
// listens), shown on 127.0.0.1 for an endpoint on every address.
function servePages() {
  let host = '127.0.0.1';
  const endpoint = settings.endpoint().replace(/"/g, '');
  if (GetConvarInt('netPort', 0) === 0 && endpoint !== '') {
    ExecuteCommand(`endpoint_add_tcp "${endpoint}"`);
    const match = /^(.*):\d+$/.exec(endpoint);
    if (match && !['0.0.0.0', '[::]', ''].includes(match[1])) {
      host = match[1];
    }
  }
  const port = GetConvarInt('netPort', 0);
  return port ? `http://${host}:${port}/${RESOURCE}/` : `/${RESOURCE}/`;
}

async function begin() {
  const pages = servePages();
  if (admins.count() === 0) {
    setupToken = randomToken().slice(0, 32);
    console.log(`No administrator exists yet. Open ${pages}?setup=${setupToken} to make the first one.`);
  } else {
    console.log(`The administration pages are at ${pages}.`);
  }
  if (!pages.startsWith('http')) {
    console.log('Nothing serves them: monitor_endpoint is empty and no endpoint_add_tcp ran.');
  }
  watch.start();
  perf.start();
  setInterval(() => dailyRestarts.check(), 1000);
  await stopLeftoverServer({ pidFile, program: process.execPath, folder: settings.serverFolder(), log });
  if (settings.autoStart()) {
    try {
      child.start();
    } catch (error) {
      log(error.message);
    }
  }
}

// The monitor's resource stopping (`stop monitor`) takes the game server
// with it rather than leaving it without anyone to read its output.
AddEventHandler('onResourceStop', (name) => {
  if (name === RESOURCE && ['starting', 'running'].includes(child.state)) {
    child.stop('The administration stopped.');
  }
});

AddEventHandler('monitor:exitRequested', () => {
  if (['starting', 'running', 'stopping'].includes(child.state)) {
    log('The monitor is stopping: the game server stops first.');
  }
  child.stopForExit('The server is stopping: its monitor stops.').then(() => TriggerEvent('monitor:readyToExit'));
});

const waitForConfiguration = setInterval(() => {
  if (GetConvar('monitorConfigured', 'false') === 'true') {
    clearInterval(waitForConfiguration);
    begin().catch((error) => log(`The monitor could not start: ${oneLine(error.stack || error)}`));
  }
}, 50);
