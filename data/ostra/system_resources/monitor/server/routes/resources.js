// The server's resources: those its folder holds (a scan) with the state
// the running server reports, and start, stop, restart, ensure and refresh
// through its console.
'use strict';

const path = require('path');
const { HttpError, jsonAnswer } = require('../httpApp');
const { isResourceName } = require('../commandText');

const ACTIONS = new Set(['start', 'stop', 'restart', 'ensure']);

function addResourceRoutes(app, { scan, watch, child, settings, log }) {
  let known = { resources: {}, messages: [], scannedAt: null, folder: null };
  let scanning = null;
  const rescan = () => {
    const folder = path.join(settings.serverFolder(), 'resources');
    scanning ??= scan.scan(folder)
      .then((report) => {
        known = { ...report, scannedAt: Date.now(), folder };
      })
      .catch((error) => log(error.message))
      .finally(() => {
        scanning = null;
      });
    return scanning;
  };

  app.route('GET', '/api/resources', {}, async () => {
    if (known.folder !== path.join(settings.serverFolder(), 'resources')) {
      await rescan();
    }
    const started = new Set(watch.started || []);
    const names = new Set([...Object.keys(known.resources), ...started]);
    // A name the console could not be given cannot be started from here.
    const resources = [...names].sort().map((name) => ({
      name,
      actionable: isResourceName(name),
      state: watch.started === null ? 'unknown' : started.has(name) ? 'started' : 'stopped',
      description: known.resources[name] ? known.resources[name].description : '',
      version: known.resources[name] ? known.resources[name].version : '',
    }));
    return jsonAnswer(200, { resources, messages: known.messages, scannedAt: known.scannedAt, serverState: child.state });
  });

  app.route('POST', '/api/resources', {}, async (ctx) => {
    const { action, name } = ctx.body;
    const by = ctx.session.name;
    if (action === 'refresh') {
      child.send('refresh');
      await rescan();
      log(`${by} refreshed the resources.`);
      return jsonAnswer(200, { sent: true });
    }
    if (!ACTIONS.has(action)) {
      throw new HttpError(400, 'The action is "start", "stop", "restart", "ensure" or "refresh".');
    }
    if (!isResourceName(name)) {
      throw new HttpError(400, 'A resource name is 1 to 64 letters, digits, dots, dashes or underscores.');
    }
    child.send(`${action} ${name}`);
    log(`${by} ran ${action} ${name}.`);
    return jsonAnswer(200, { sent: true });
  });
}

module.exports = { addResourceRoutes };
