// The administrators list: add one, remove one (their sessions end).
'use strict';

const { HttpError, jsonAnswer } = require('../httpApp');

function addAdminRoutes(app, { admins, sessions, log }) {
  app.route('GET', '/api/admins', {}, () => jsonAnswer(200, { names: admins.names() }));

  app.route('POST', '/api/admins', {}, (ctx) => {
    const { action, name, password } = ctx.body;
    if (action === 'add') {
      admins.add(name, password);
      log(`${ctx.session.name} added the administrator ${name}.`);
    } else if (action === 'remove') {
      admins.remove(name);
      sessions.endAllOf(name);
      log(`${ctx.session.name} removed the administrator ${name}.`);
    } else {
      throw new HttpError(400, 'The action is "add" or "remove".');
    }
    return jsonAnswer(200, { names: admins.names() });
  });
}

module.exports = { addAdminRoutes };
