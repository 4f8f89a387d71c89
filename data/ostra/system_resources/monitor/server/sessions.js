// Logged-in administrators. A session is two random secrets: its id, in a
// cookie (HttpOnly, SameSite=Strict, Secure when the connection is TLS),
// and its token, which the page keeps in its origin's storage and sends in
// the "X-CSRF-Token" header of every request. A cookie reaches every port of
// the host (browsers keep cookies apart by host, not by port), so a game
// server on the same machine, or any resource of it that answers under
// /monitor/, may be sent the cookie; but storage is kept apart by origin,
// port included, so the token never leaves the pages, and the cookie alone
// is no session. The token is the CSRF token too.
//
// A session ends at logout, after 12 hours, when its administrator is
// removed or changes their password elsewhere, and when the monitor
// restarts (they are kept in memory only).
'use strict';

const crypto = require('crypto');

const COOKIE = 'monitor_session';
const COOKIE_PATH = '/monitor/api';
const LIFETIME_MS = 12 * 60 * 60 * 1000;

function randomToken() {
  return crypto.randomBytes(32).toString('hex');
}

// Compares two texts in a time that does not depend on where they differ.
function sameText(a, b) {
  const left = Buffer.from(String(a));
  const right = Buffer.from(String(b));
  return left.length === right.length && crypto.timingSafeEqual(left, right);
}

// Every value the cookie header gives the name: a page on another port of
// the host can set a cookie of the same name with a longer path, which the
// browser then sends first.
function cookieValues(header, name) {
  const values = [];
  for (const part of String(header || '').split(';')) {
    const [key, ...rest] = part.trim().split('=');
    if (key === name) {
      values.push(rest.join('='));
    }
  }
  return values;
}

function cookieAttributes(path, secure) {
  return [`Path=${path}`, 'HttpOnly', 'SameSite=Strict'].concat(secure ? ['Secure'] : []);
}

class Sessions {
  constructor(now = Date.now) {
    this.now = now;
    this.byId = new Map();
  }

  create(name) {
    const session = { id: randomToken(), csrf: randomToken(), name, expires: this.now() + LIFETIME_MS };
    this.byId.set(session.id, session);
    return session;
  }

  live(id) {
    const session = this.byId.get(id);
    if (!session) {
      return null;
    }
    if (session.expires <= this.now()) {
      this.byId.delete(id);
      return null;
    }
    return session;
  }

  // { session, tokenMatches } of a request's headers: the live session its
  // cookie names (null for none), and whether the request carries that
  // session's token. Of several cookies, the one whose token matches.
  fromRequest(headers) {
    const sessions = cookieValues(headers.cookie, COOKIE).map((id) => this.live(id)).filter(Boolean);
    const token = headers['x-csrf-token'] || '';
    const matching = sessions.find((session) => sameText(token, session.csrf));
    return { session: matching || sessions[0] || null, tokenMatches: Boolean(matching) };
  }

  // The session of a request that carries both halves, or null.
  usable(headers) {
    const { session, tokenMatches } = this.fromRequest(headers);
    return tokenMatches ? session : null;
  }

  end(session) {
    this.byId.delete(session.id);
  }

  // Ends every session of the name but `kept`.
  endAllOf(name, kept = null) {
    for (const [id, session] of this.byId) {
      if (session.name === name && session !== kept) {
        this.byId.delete(id);
      }
    }
  }

  // The Set-Cookie value that gives the browser the session, or ends it.
  static cookie(session, secure) {
    const attributes = cookieAttributes(COOKIE_PATH, secure);
    if (!session) {
      return [`${COOKIE}=`, 'Max-Age=0'].concat(attributes).join('; ');
    }
    return [`${COOKIE}=${session.id}`, `Max-Age=${LIFETIME_MS / 1000}`].concat(attributes).join('; ');
  }
}

module.exports = { Sessions, sameText, randomToken, cookieValues, cookieAttributes, COOKIE_PATH };
