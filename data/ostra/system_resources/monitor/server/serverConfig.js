// The game server's configuration file in the page's editor. Settings that
// hold a secret (passwords, keys, tokens) are never shown: their values go
// out as a placeholder, in every form the server reads as setting one
// (secrets.js), and a saved text that still holds the placeholder keeps the
// value the file has. Saving writes a new file beside the old one and
// renames it over, so a crash or a full disk never leaves half a file; the
// previous text stays in "<file>.bak".
'use strict';

const crypto = require('crypto');
const fs = require('fs');
const path = require('path');

const { HIDDEN, replaceSpans } = require('./secrets');

const LARGEST_FILE = 1024 * 1024;
// How deep `exec` lines are followed for the secrets they set.
const DEEPEST_EXEC = 8;

class ConfigError extends Error {}

// The file a configuration's `exec` names, when it is inside the server's
// folder (symbolic links followed): null for one outside, for a path that
// names another device of the server's ("ostra:/..."), and for no path.
function fileInFolder(folder, target) {
  if (typeof target !== 'string' || target === '' || target.includes('\0') || /^[^/\\]*:/.test(target)) {
    return null;
  }
  let root;
  try {
    root = fs.realpathSync(folder);
  } catch {
    return null;
  }
  let file = path.resolve(root, target);
  try {
    file = fs.realpathSync(file);
  } catch {
    // Not there (yet): the path as written is what the server would open.
  }
  return file.startsWith(root + path.sep) ? file : null;
}

function isPlaceholder(raw) {
  return raw === HIDDEN || raw === `"${HIDDEN}"`;
}

// The text as the editor may show it, and the names whose values it hides.
function hideSecrets(text, secrets) {
  const spans = secrets.spans(text);
  return {
    text: replaceSpans(text, spans, () => `"${HIDDEN}"`),
    hidden: [...new Set(spans.map((span) => span.name.toLowerCase()))],
  };
}

// The text to save: each placeholder the editor sent back replaced by the
// value the current file gives that setting (the first placeholder of a
// name by its first value, and so on; extra ones by its last). A setting
// hidden for its value (one that would set a secret when run) is no longer
// secret with the placeholder as its value: the placeholders are looked for
// in every value the text gives, for the names that are secret or that the
// file hides.
function restoreSecrets(edited, current, secrets) {
  const values = new Map();
  for (const span of secrets.spans(current)) {
    const name = span.name.toLowerCase();
    values.set(name, [...(values.get(name) || []), span.raw]);
  }
  const used = new Map();
  const spans = secrets.settingSpans(edited)
    .filter((span) => isPlaceholder(span.raw) && (span.secret || values.has(span.name.toLowerCase())));
  return replaceSpans(edited, spans, (span) => {
    const name = span.name.toLowerCase();
    const kept = values.get(name);
    if (!kept) {
      const line = edited.slice(0, span.start).split('\n').length;
      throw new ConfigError(`Line ${line} keeps the hidden value of ${span.name}, which the file no longer has; give the value.`);
    }
    const index = used.get(name) || 0;
    used.set(name, index + 1);
    return kept[Math.min(index, kept.length - 1)];
  });
}

function checkText(text) {
  if (typeof text !== 'string') {
    throw new ConfigError('The configuration must be text.');
  }
  if (Buffer.byteLength(text) > LARGEST_FILE) {
    throw new ConfigError(`The configuration is larger than ${LARGEST_FILE} bytes.`);
  }
  if (text.includes('\0')) {
    throw new ConfigError('The configuration holds a NUL character.');
  }
}

// Writes the bytes to a new file in the folder, flushed to disk, and
// renames it to the target.
function replaceFile(target, bytes, mode) {
  const temporary = path.join(path.dirname(target), `.${path.basename(target)}.${crypto.randomBytes(6).toString('hex')}.tmp`);
  try {
    const descriptor = fs.openSync(temporary, 'wx', mode);
    try {
      fs.writeSync(descriptor, bytes);
      fs.fsyncSync(descriptor);
    } finally {
      fs.closeSync(descriptor);
    }
    fs.renameSync(temporary, target);
  } catch (error) {
    fs.rmSync(temporary, { force: true });
    throw error;
  }
  const folder = fs.openSync(path.dirname(target), 'r');
  try {
    fs.fsyncSync(folder);
  } finally {
    fs.closeSync(folder);
  }
}

// A configuration file as a text, '' for none; a file too large to be one
// is refused rather than read whole.
function readText(file) {
  try {
    if (fs.statSync(file).size > LARGEST_FILE) {
      throw new ConfigError(`${file} is larger than ${LARGEST_FILE} bytes: it is no configuration.`);
    }
    return fs.readFileSync(file, 'utf8');
  } catch (error) {
    if (error.code === 'ENOENT') {
      return '';
    }
    throw error;
  }
}

class ServerConfig {
  // file(): the configuration's path; folder(): the server's folder;
  // secrets: a Secrets.
  constructor({ file, folder, secrets }) {
    Object.assign(this, { file, folder, secrets });
  }

  read() {
    return readText(this.file());
  }

  // { path, text, hidden } for the editor.
  forEditor() {
    return { path: this.file(), ...hideSecrets(this.read(), this.secrets) };
  }

  // The values the configuration gives secret settings, with those of the
  // files it executes inside the server's folder, and theirs in turn.
  secretValues() {
    const values = [];
    const seen = new Set();
    const visit = (file, depth) => {
      if (seen.has(file) || depth > DEEPEST_EXEC) {
        return;
      }
      seen.add(file);
      let text;
      try {
        text = readText(file);
      } catch {
        return;
      }
      values.push(...this.secrets.valuesIn(text));
      for (const words of this.secrets.commands(text)) {
        const included = words[0].toLowerCase() === 'exec' ? fileInFolder(this.folder(), words[1]) : null;
        if (included) {
          visit(included, depth + 1);
        }
      }
    };
    visit(path.resolve(this.folder(), this.file()), 0);
    return [...new Set(values)];
  }

  // Saves what the editor sent; gives the backup's path, or null when there
  // was no file before.
  save(edited) {
    checkText(edited);
    const target = this.file();
    const current = this.read();
    const text = restoreSecrets(edited, current, this.secrets);
    let mode = 0o644;
    let backup = null;
    if (fs.existsSync(target)) {
      mode = fs.statSync(target).mode & 0o777;
      backup = `${target}.bak`;
      replaceFile(backup, current, mode);
    }
    replaceFile(target, text, mode);
    return backup;
  }
}

module.exports = { ServerConfig, ConfigError, hideSecrets, restoreSecrets, fileInFolder };
