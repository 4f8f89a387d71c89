// The administrators: a name and a bcrypt hash of the password each, kept
// in the monitor's stored values as "admin:<name>". There is no built-in
// account; the first one is made on the setup page with the one-time token
// the console prints, and only they can remove themselves (records kept
// before that rule count the oldest as the first).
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

  // { hash, created, first } as stored for the name, or null; a record that
  // does not read is none.
  stored(name) {
    if (!this.exists(name)) {
      return null;
    }
    try {
      const record = JSON.parse(this.store.get(KEY_PREFIX + name));
      return record && typeof record.hash === 'string' ? record : null;
    } catch {
      return null;
    }
  }

  record(name) {
    const stored = this.stored(name);
    return stored ? { ...stored, name } : null;
  }

  // The first administrator's name, or null while there is none.
  first() {
    const records = this.names().map((name) => this.record(name)).filter(Boolean);
    const marked = records.find((record) => record.first === true);
    if (marked) {
      return marked.name;
    }
    records.sort((a, b) => (Number(a.created) || 0) - (Number(b.created) || 0) || (a.name < b.name ? -1 : 1));
    return records.length > 0 ? records[0].name : null;
  }

  count() {
    return this.names().length;
  }

  exists(name) {
    return typeof name === 'string' && NAME.test(name) && this.store.get(KEY_PREFIX + name) !== null;
  }

  // first: the one made at setup.
  add(name, password, { first = false } = {}) {
    checkName(name);
    checkPassword(password);
    if (this.exists(name)) {
      throw new AdminError(`There is an administrator named ${name} already.`);
    }
    const record = { hash: this.hash(password), created: Date.now() };
    this.store.set(KEY_PREFIX + name, JSON.stringify(first ? { ...record, first: true } : record));
  }

  // by: the administrator who asks.
  remove(name, by) {
    if (!this.exists(name)) {
      throw new AdminError(`There is no administrator named ${name}.`);
    }
    if (this.count() === 1) {
      throw new AdminError('The last administrator cannot be removed.');
    }
    if (name === this.first() && by !== name) {
      throw new AdminError(`${name} is the first administrator: only they can remove themselves.`);
    }
    this.store.delete(KEY_PREFIX + name);
  }

  setPassword(name, password) {
    checkPassword(password);
    const stored = this.stored(name);
    if (!stored) {
      throw new AdminError(`There is no administrator named ${name}.`);
    }
    this.store.set(KEY_PREFIX + name, JSON.stringify({ ...stored, hash: this.hash(password), changed: Date.now() }));
  }

  // Whether the name and password are an administrator's. An unknown name
  // costs a bcrypt check too, so the answer's time does not tell names.
  check(name, password) {
    if (typeof password !== 'string' || Buffer.byteLength(password) > LONGEST_PASSWORD_BYTES) {
      return false;
    }
    const record = this.stored(name);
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
