// First-visit setup, login and logout.
//
// Setup makes the first administrator, once, with the one-time token the
// console printed; login checks a name and password. Both count against
// the address's 5 tries a minute before anything else is looked at, and
// both answer with the session cookie and the session's CSRF token.
'use strict';

const { HttpError, jsonAnswer } = require('../httpApp');
const { Sessions, sameText } = require('../sessions');

function sessionAnswer(session, secure) {
  return jsonAnswer(200, { loggedIn: true, name: session.name, csrf: session.csrf },
    { 'Set-Cookie': Sessions.cookie(session, secure) });
}

function takeTry(limiter, address) {
  const waitMs = limiter.take(address);
  if (waitMs > 0) {
    const seconds = Math.ceil(waitMs / 1000);
    throw new HttpError(429, `Too many tries from this address; try again in ${seconds} s.`,
      { 'Retry-After': String(seconds) });
  }
}

function addAuthRoutes(app, { admins, sessions, limiter, setup, log }) {
  app.route('GET', '/api/session', { auth: false }, (ctx) => {
    const session = sessions.fromCookies(ctx.headers.cookie);
    return jsonAnswer(200, {
      setupNeeded: admins.count() === 0,
      loggedIn: Boolean(session),
      name: session ? session.name : null,
      csrf: session ? session.csrf : null,
    });
  });

  app.route('POST', '/api/setup', { auth: false }, (ctx) => {
    takeTry(limiter, ctx.address);
    const token = setup.token();
    if (!token || admins.count() > 0) {
      throw new HttpError(409, 'The first administrator exists already: log in.');
    }
    if (typeof ctx.body.token !== 'string' || !sameText(ctx.body.token, token)) {
      throw new HttpError(403, 'The setup token is wrong: use the link the monitor printed on its console.');
    }
    admins.add(ctx.body.name, ctx.body.password);
    setup.used();
    log(`${ctx.body.name} set up the monitor and is its first administrator (from ${ctx.address}).`);
    return sessionAnswer(sessions.create(ctx.body.name), ctx.secure);
  });

  app.route('POST', '/api/login', { auth: false }, (ctx) => {
    takeTry(limiter, ctx.address);
    const { name, password } = ctx.body;
    if (!admins.check(name, password)) {
      log(`A login as ${typeof name === 'string' ? name.slice(0, 32) : '?'} from ${ctx.address} was refused.`);
      throw new HttpError(401, 'The name or the password is wrong.');
    }
    log(`${name} logged in from ${ctx.address}.`);
    return sessionAnswer(sessions.create(name), ctx.secure);
  });

  app.route('POST', '/api/logout', {}, (ctx) => {
    sessions.end(ctx.session);
    log(`${ctx.session.name} logged out.`);
    return jsonAnswer(200, { loggedIn: false }, { 'Set-Cookie': Sessions.cookie(null, ctx.secure) });
  });
}

module.exports = { addAuthRoutes };
