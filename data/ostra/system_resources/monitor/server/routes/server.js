// The game server's state and its Start, Stop and Restart.
'use strict';

const { HttpError, jsonAnswer } = require('../httpApp');
const { oneLine } = require('../outsideText');

const LONGEST_REASON = 200;

function reasonOf(body, fallback) {
  if (body.reason === undefined || body.reason === null || body.reason === '') {
    return fallback;
  }
  if (typeof body.reason !== 'string' || body.reason.length > LONGEST_REASON) {
    throw new HttpError(400, `A reason is text of at most ${LONGEST_REASON} characters.`);
  }
  return body.reason;
}

function addServerRoutes(app, { child, settings, dailyRestarts, log }) {
  app.route('GET', '/api/server', {}, () => jsonAnswer(200, {
    ...child.status(),
    serverFolder: settings.serverFolder(),
    serverConfig: settings.serverConfig(),
    nextRestartAt: dailyRestarts.nextAt ? dailyRestarts.nextAt.getTime() : null,
  }));

  app.route('POST', '/api/server', {}, (ctx) => {
    const by = ctx.session.name;
    switch (ctx.body.action) {
      case 'start':
        child.start();
        log(`${by} started the server.`);
        break;
      case 'stop': {
        const reason = reasonOf(ctx.body, `The server was stopped by ${by}.`);
        child.stop(reason);
        log(`${by} stopped the server: ${oneLine(reason)}`);
        break;
      }
      case 'restart': {
        const reason = reasonOf(ctx.body, `The server is restarting (${by}).`);
        child.restart(reason);
        log(`${by} restarted the server: ${oneLine(reason)}`);
        break;
      }
      default:
        throw new HttpError(400, 'The action is "start", "stop" or "restart".');
    }
    return jsonAnswer(200, child.status());
  });
}

module.exports = { addServerRoutes };
