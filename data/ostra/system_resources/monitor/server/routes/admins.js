// The administrators list: add one, remove one (their sessions end; the
// first administrator only by themselves), and change one's own password
// (their other sessions end; the current password is asked, and its tries
// count as logins do).
'use strict';

const { HttpError, jsonAnswer } = require('../httpApp');
const { loginKey, takeTry } = require('./auth');

function listing(admins) {
  return { names: admins.names(), first: admins.first() };
}

function addAdminRoutes(app, { admins, sessions, devices, limiter, log }) {
  app.route('GET', '/api/admins', {}, () => jsonAnswer(200, listing(admins)));

  app.route('POST', '/api/admins', {}, (ctx) => {
    const { action, name, password } = ctx.body;
    const by = ctx.session.name;
    if (action === 'add') {
      admins.add(name, password);
      log(`${by} added the administrator ${name}.`);
    } else if (action === 'remove') {
      admins.remove(name, by);
      sessions.endAllOf(name);
      log(`${by} removed the administrator ${name}.`);
    } else if (action === 'password') {
      takeTry(limiter, loginKey(ctx, devices, by));
      if (!admins.check(by, ctx.body.current)) {
        throw new HttpError(403, 'The current password is wrong.');
      }
      admins.setPassword(by, password);
      sessions.endAllOf(by, ctx.session);
      log(`${by} changed their password; their other sessions ended.`);
    } else {
      throw new HttpError(400, 'The action is "add", "remove" or "password".');
    }
    return jsonAnswer(200, listing(admins));
  });
}

module.exports = { addAdminRoutes };
