// Device cookies, so that nobody's wrong passwords lock an administrator
// out. Logins are limited to 5 tries a minute for each address and name;
// but everyone who reaches a monitor listening on 127.0.0.1 comes from
// 127.0.0.1 (a user of the machine, an SSH tunnel), and behind a proxy
// everyone comes from the proxy. So a browser that has logged in as a name
// gets a cookie that says so, signed with the monitor's own key, and its
// tries as that name count apart, 5 a minute for that browser alone. A
// stranger's tries still count against the address and name, and lock out
// only other browsers without the cookie.
'use strict';

const crypto = require('crypto');
const { COOKIE_PATH, cookieAttributes, cookieValues, sameText } = require('./sessions');

const COOKIE = 'monitor_device';
const LIFETIME_MS = 90 * 24 * 60 * 60 * 1000;

class DeviceCookies {
  // key(): the signing key, a Buffer that stays across restarts.
  constructor(key) {
    this.key = key;
  }

  sign(name, nonce) {
    return crypto.createHmac('sha256', this.key()).update(`${name}\n${nonce}`).digest('hex');
  }

  // The Set-Cookie value for a browser that logged in as `name`.
  issue(name, secure) {
    const nonce = crypto.randomBytes(16).toString('hex');
    return [`${COOKIE}=${nonce}.${this.sign(name, nonce)}`, `Max-Age=${LIFETIME_MS / 1000}`]
      .concat(cookieAttributes(COOKIE_PATH, secure)).join('; ');
  }

  // The id of the browser when its cookie header holds a cookie issued for
  // `name`, else null.
  deviceOf(header, name) {
    if (typeof name !== 'string') {
      return null;
    }
    for (const value of cookieValues(header, COOKIE)) {
      const [nonce, mac] = value.split('.');
      if (/^[0-9a-f]{32}$/.test(nonce || '') && sameText(mac || '', this.sign(name, nonce))) {
        return nonce;
      }
    }
    return null;
  }
}

module.exports = { DeviceCookies };
