// First-visit setup, login and logout.
//
// Setup makes the first administrator, once, with the one-time token the
// console printed; login checks a name and password. Each try counts before
// anything else is looked at: a setup try against its address, a login try
// against its address and name, or against the browser alone when it holds
// the device cookie of that name (deviceCookies.js). Both answer with the
// session cookie, the device cookie and the session's token, which the page
// keeps and sends with every request.
'use strict';

const { HttpError, jsonAnswer } = require('../httpApp');
const { Sessions, sameText } = require('../sessions');
const { oneLine } = require('../outsideText');

// The longest login name the monitor repeats; names are 32 at most.
const SHOWN_NAME = 64;

function sessionAnswer(session, secure, devices) {
  return jsonAnswer(200, { loggedIn: true, name: session.name, csrf: session.csrf },
    { 'Set-Cookie': [Sessions.cookie(session, secure), devices.issue(session.name, secure)] });
}

function takeTry(limiter, key) {
  const waitMs = limiter.take(key);
  if (waitMs > 0) {
    const seconds = Math.ceil(waitMs / 1000);
    throw new HttpError(429, `Too many tries; try again in ${seconds} s.`, { 'Retry-After': String(seconds) });
  }
}

// What a login as the name counts against.
function loginKey(ctx, devices, name) {
  const device = devices.deviceOf(ctx.headers.cookie, name);
  return device ? `device:${device}` : `login:${ctx.address}:${typeof name === 'string' ? name.slice(0, SHOWN_NAME) : ''}`;
}

function addAuthRoutes(app, { admins, sessions, devices, limiter, setup, log }) {
  app.route('GET', '/api/session', { auth: false }, (ctx) => {
    const session = sessions.usable(ctx.headers);
    return jsonAnswer(200, {
      setupNeeded: admins.count() === 0,
      loggedIn: Boolean(session),
      name: session ? session.name : null,
    });
  });

  app.route('POST', '/api/setup', { auth: false }, (ctx) => {
    takeTry(limiter, `setup:${ctx.address}`);
    const token = setup.token();
    if (!token || admins.count() > 0) {
      throw new HttpError(409, 'The first administrator exists already: log in.');
    }
    if (typeof ctx.body.token !== 'string' || !sameText(ctx.body.token, token)) {
      throw new HttpError(403, 'The setup token is wrong: use the link the monitor printed on its console.');
    }
    admins.add(ctx.body.name, ctx.body.password, { first: true });
    setup.used();
    log(`${ctx.body.name} set up the monitor and is its first administrator (from ${ctx.address}).`);
    return sessionAnswer(sessions.create(ctx.body.name), ctx.secure, devices);
  });

  app.route('POST', '/api/login', { auth: false }, (ctx) => {
    const { name, password } = ctx.body;
    takeTry(limiter, loginKey(ctx, devices, name));
    if (!admins.check(name, password)) {
      const shown = typeof name === 'string' ? oneLine(name.slice(0, SHOWN_NAME)) : '?';
      log(`A login as ${shown} from ${ctx.address} was refused.`);
      throw new HttpError(401, 'The name or the password is wrong.');
    }
    log(`${name} logged in from ${ctx.address}.`);
    return sessionAnswer(sessions.create(name), ctx.secure, devices);
  });

  app.route('POST', '/api/logout', {}, (ctx) => {
    sessions.end(ctx.session);
    log(`${ctx.session.name} logged out.`);
    return jsonAnswer(200, { loggedIn: false }, { 'Set-Cookie': Sessions.cookie(null, ctx.secure) });
  });
}

module.exports = { addAuthRoutes, loginKey, takeTry };
