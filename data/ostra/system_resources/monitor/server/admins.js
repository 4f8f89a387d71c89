// The administrators: a name and a bcrypt hash of the password each, kept
// in the monitor's stored values as "admin:<name>". There is no built-in
// account; the first one is made on the setup page with the one-time token
// the console prints.
'use strict';

const crypto = require('crypto');

const KEY_PREFIX = 'admin:';
const NAME = /^[A-Za-z0-9_.-]{1,32}$/;
const SHORTEST_PASSWORD = 8;
// bcrypt reads no more than this many bytes of a password.
const LONGEST_PASSWORD_BYTES = 72;

// A refusal of what a form asked (the page shows its text).
class AdminError extends Error {}

function checkName(name) {
  if (typeof name !== 'string' || !NAME.test(name)) {
    throw new AdminError('A name is 1 to 32 letters, digits, dots, dashes or underscores.');
  }
}

function checkPassword(password) {
  if (typeof password !== 'string' || password.length < SHORTEST_PASSWORD) {
    throw new AdminError(`A password has at least ${SHORTEST_PASSWORD} characters.`);
  }
  if (Buffer.byteLength(password) > LONGEST_PASSWORD_BYTES) {
    throw new AdminError(`A password has at most ${LONGEST_PASSWORD_BYTES} bytes.`);
  }
}

class Admins {
  // store: { get(key), set(key, text), delete(key), keys(prefix) };
  // hash(password) and verify(password, hash): bcrypt.
  constructor({ store, hash, verify }) {
    Object.assign(this, { store, hash, verify });
    this.standIn = null;
  }

  names() {
    return this.store.keys(KEY_PREFIX).map((key) => key.slice(KEY_PREFIX.length)).sort();
  }

  count() {
    return this.names().length;
  }

  exists(name) {
    return typeof name === 'string' && NAME.test(name) && this.store.get(KEY_PREFIX + name) !== null;
  }

  add(name, password) {
    checkName(name);
    checkPassword(password);
    if (this.exists(name)) {
      throw new AdminError(`There is an administrator named ${name} already.`);
    }
    this.store.set(KEY_PREFIX + name, JSON.stringify({ hash: this.hash(password), created: Date.now() }));
  }

  remove(name) {
    if (!this.exists(name)) {
      throw new AdminError(`There is no administrator named ${name}.`);
    }
    if (this.count() === 1) {
      throw new AdminError('The last administrator cannot be removed.');
    }
    this.store.delete(KEY_PREFIX + name);
  }

  // Whether the name and password are an administrator's. An unknown name
  // costs a bcrypt check too, so the answer's time does not tell names.
  check(name, password) {
    if (typeof password !== 'string' || Buffer.byteLength(password) > LONGEST_PASSWORD_BYTES) {
      return false;
    }
    const record = this.exists(name) ? JSON.parse(this.store.get(KEY_PREFIX + name)) : null;
    if (!record) {
      this.verify(password, this.standInHash());
      return false;
    }
    return this.verify(password, record.hash) === true;
  }

  standInHash() {
    if (!this.standIn) {
      this.standIn = this.hash(crypto.randomBytes(18).toString('base64'));
    }
    return this.standIn;
  }
}

module.exports = { Admins, AdminError };
