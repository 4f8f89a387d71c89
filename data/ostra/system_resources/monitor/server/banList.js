// The game server's ban list as the pages show it, read as the server reads
// it at start (README, "Bans"): bans.json in the server's folder, with the
// changes of bans.json.journal over it (the server writes each change there
// first and empties the journal once the file holds it). The server reads
// them only at its start, so the pages change the list through its console
// (`unban`), never the files. The files are the server's: whatever they
// hold, a ban that does not read is left out and counted, and nothing here
// fails.
'use strict';

const fs = require('fs');
const path = require('path');

const FILE = 'bans.json';
const JOURNAL = 'bans.json.journal';
// A list of a hundred thousand bans is some 27 MB.
const LARGEST_FILE = 64 * 1024 * 1024;

function text(value) {
  return typeof value === 'string' ? value : '';
}

// One entry as the pages show it, or null when it does not read.
function readBan(entry) {
  if (!entry || typeof entry !== 'object' || !Number.isSafeInteger(entry.id) || entry.id < 1 ||
      !Array.isArray(entry.identifiers)) {
    return null;
  }
  const until = entry.until === null || entry.until === undefined ? null : entry.until;
  if (until !== null && !Number.isFinite(until)) {
    return null;
  }
  return {
    id: entry.id,
    identifiers: entry.identifiers.filter((identifier) => typeof identifier === 'string'),
    name: text(entry.name),
    reason: text(entry.reason),
    by: text(entry.by),
    since: Number.isFinite(entry.since) ? entry.since : null,
    until,
  };
}

// What tells a file's writes apart ("" for none); throws for a file too
// large to be a ban list.
function stampOf(file) {
  let stat;
  try {
    stat = fs.statSync(file);
  } catch (error) {
    if (error.code === 'ENOENT') {
      return '';
    }
    throw error;
  }
  if (stat.size > LARGEST_FILE) {
    throw new Error(`${file} is larger than ${LARGEST_FILE} bytes.`);
  }
  return `${stat.mtimeMs}:${stat.size}:${stat.ino}`;
}

// The file's text, or null when there is none.
function readText(file) {
  try {
    return fs.readFileSync(file, 'utf8');
  } catch (error) {
    if (error.code === 'ENOENT') {
      return null;
    }
    throw error;
  }
}

class BanList {
  // folder(): the server's folder; now(): milliseconds since 1970.
  constructor({ folder, now = Date.now }) {
    Object.assign(this, { folder, now });
    this.kept = null;
  }

  file() {
    return path.join(this.folder(), FILE);
  }

  // { bans (in force, newest first), skipped (entries that do not read),
  // file, error (why the file could not be read, or null) }.
  read() {
    const file = this.file();
    const journal = path.join(this.folder(), JOURNAL);
    let stamp;
    try {
      stamp = [file, journal].map(stampOf).join('|');
    } catch (error) {
      return { bans: [], skipped: 0, file, error: error.message };
    }
    // The files change only when the server writes them.
    if (!this.kept || this.kept.stamp !== stamp) {
      try {
        this.kept = { stamp, ...this.parse(file, journal) };
      } catch (error) {
        return { bans: [], skipped: 0, file, error: error.message };
      }
    }
    const nowSeconds = this.now() / 1000;
    const bans = [...this.kept.bans.values()].filter((ban) => ban.until === null || ban.until > nowSeconds)
      .sort((a, b) => b.id - a.id);
    return { bans, skipped: this.kept.skipped, file, error: this.kept.error };
  }

  parse(file, journal) {
    const bans = new Map();
    let skipped = 0;
    const take = (entry) => {
      const ban = readBan(entry);
      if (ban) {
        bans.set(ban.id, ban);
      } else {
        skipped += 1;
      }
    };
    const text = readText(file);
    if (text !== null) {
      let document;
      try {
        document = JSON.parse(text);
      } catch (error) {
        return { bans, skipped, error: `${file} does not read: ${error.message}` };
      }
      if (!document || !Array.isArray(document.bans)) {
        return { bans, skipped, error: `${file} holds no "bans" list.` };
      }
      document.bans.forEach(take);
    }
    for (const line of (readText(journal) || '').split('\n').filter((text) => text.trim())) {
      let change;
      try {
        change = JSON.parse(line);
      } catch {
        skipped += 1;
        continue;
      }
      if (change && change.ban !== undefined) {
        take(change.ban);
      } else if (change && Array.isArray(change.lift)) {
        change.lift.forEach((id) => bans.delete(id));
      } else {
        skipped += 1;
      }
    }
    return { bans, skipped, error: null };
  }
}

module.exports = { BanList };
