// Logged-in administrators: a random session id in a cookie (HttpOnly,
// SameSite=Strict, Secure when the page came over TLS) and a CSRF token
// that every changing request carries in a header. A session ends at
// logout, after 12 hours, when its administrator is removed, and when the
// monitor restarts (they are kept in memory only).
'use strict';

const crypto = require('crypto');

const COOKIE = 'monitor_session';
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

function cookieValue(header, name) {
  for (const part of String(header || '').split(';')) {
    const [key, ...rest] = part.trim().split('=');
    if (key === name) {
      return rest.join('=');
    }
  }
  return null;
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

  // The live session of a request's cookie header, or null.
  fromCookies(header) {
    const id = cookieValue(header, COOKIE);
    const session = id ? this.byId.get(id) : null;
    if (!session) {
      return null;
    }
    if (session.expires <= this.now()) {
      this.byId.delete(id);
      return null;
    }
    return session;
  }

  end(session) {
    this.byId.delete(session.id);
  }

  endAllOf(name) {
    for (const [id, session] of this.byId) {
      if (session.name === name) {
        this.byId.delete(id);
      }
    }
  }

  // The Set-Cookie value that gives the browser the session, or ends it.
  static cookie(session, secure) {
    const attributes = ['Path=/monitor', 'HttpOnly', 'SameSite=Strict'].concat(secure ? ['Secure'] : []);
    if (!session) {
      return [`${COOKIE}=`, 'Max-Age=0'].concat(attributes).join('; ');
    }
    return [`${COOKIE}=${session.id}`, `Max-Age=${LIFETIME_MS / 1000}`].concat(attributes).join('; ');
  }
}

module.exports = { Sessions, sameText, randomToken, LIFETIME_MS };
