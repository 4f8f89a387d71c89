// The game server's configuration file in the page's editor. Settings that
// hold a secret (passwords, keys, tokens) are never shown: their values go
// out as a placeholder, and a saved text that still holds the placeholder
// keeps the value the file has. Saving writes a new file beside the old one
// and renames it over, so a crash or a full disk never leaves half a file;
// the previous text stays in "<file>.bak".
'use strict';

const crypto = require('crypto');
const fs = require('fs');
const path = require('path');

const HIDDEN = '(hidden)';
const LARGEST_FILE = 1024 * 1024;
// Names of settings that hold secrets, as the server's own list has them,
// and any name that says it holds one.
const SECRET_SETTINGS = new Set(['rcon_password', 'sv_secret', 'sv_licensekey', 'sv_webstoresecret', 'mumble_adminpass']);
const SECRET_WORDS = /(password|passwd|secret|token|apikey|api_key|licensekey|adminpass|webapikey)/i;
// A line that sets a setting: `set NAME VALUE` (and sets, setr, seta).
const SET_LINE = /^(\s*(?:set|sets|setr|seta)\s+"?)([^\s"]+)("?\s+)(.*?)(\s*)$/i;

// A secret setting's value in a console line: "NAME = VALUE" (cmdlist; the
// value runs to the end of the line or its colour code),
// "\"NAME\" is \"VALUE\"" (a setting's name typed alone), and "set NAME VALUE".
// A name starts the line, follows a character that cannot be part of it,
// or follows a colour code, which the console glues to the text.
const BEFORE_NAME = '(^|[^\\w\\x1b]|\\x1b\\[[0-9;]*m)';
const LISTED_VALUE = new RegExp(`${BEFORE_NAME}([A-Za-z_][\\w.]*)( = )([^\\x1b]+)`, 'g');
const QUERIED_VALUE = /"([A-Za-z_][\w.]*)"( is )"([^"]*)"/g;
const SET_VALUE = new RegExp(`${BEFORE_NAME}((?:set|sets|setr|seta)\\s+)("?)([A-Za-z_][\\w.]*)\\3(\\s+)("?)([^"\\s]+)\\6`, 'gi');

class ConfigError extends Error {}

function isSecretSetting(name) {
  return SECRET_SETTINGS.has(name.toLowerCase()) || SECRET_WORDS.test(name);
}

// [{ line index, name, value }] of the lines that set a secret.
function secretLines(lines) {
  const found = [];
  lines.forEach((line, index) => {
    const match = SET_LINE.exec(line);
    if (match && isSecretSetting(match[2])) {
      found.push({ index, name: match[2].toLowerCase(), match });
    }
  });
  return found;
}

// A console line as the page may show it: the values of secret settings,
// and every value in `known` (those the configuration file gives them), are
// hidden.
function hideSecretsInLine(line, known = []) {
  let shown = line
    .replace(SET_VALUE, (whole, before, set, quote, name, separator, valueQuote) => (isSecretSetting(name)
      ? `${before}${set}${quote}${name}${quote}${separator}${valueQuote}${HIDDEN}${valueQuote}` : whole))
    .replace(LISTED_VALUE, (whole, before, name, separator) => (isSecretSetting(name)
      ? `${before}${name}${separator}${HIDDEN}` : whole))
    .replace(QUERIED_VALUE, (whole, name, separator, value) => (isSecretSetting(name) && value
      ? `"${name}"${separator}"${HIDDEN}"` : whole));
  for (const value of known) {
    if (value.length >= 4) {
      shown = shown.split(value).join(HIDDEN);
    }
  }
  return shown;
}

// The values the text gives secret settings, unquoted.
function secretValues(text) {
  return secretLines(text.split('\n')).map(({ match }) => match[4].replace(/^"(.*)"$/, '$1')).filter(Boolean);
}

// The text as the page may show it, and the names whose values it hides.
function hideSecrets(text) {
  const lines = text.split('\n');
  const hidden = [];
  for (const { index, name, match } of secretLines(lines)) {
    lines[index] = `${match[1]}${match[2]}${match[3]}"${HIDDEN}"${match[5]}`;
    hidden.push(name);
  }
  return { text: lines.join('\n'), hidden: [...new Set(hidden)] };
}

// The text to save: each placeholder the page sent back replaced by the
// value the current file gives that setting.
function restoreSecrets(edited, current) {
  const values = new Map();
  for (const { name, match } of secretLines(current.split('\n'))) {
    if (!values.has(name)) {
      values.set(name, match[4]);
    }
  }
  const lines = edited.split('\n');
  for (const { index, name, match } of secretLines(lines)) {
    if (match[4] !== `"${HIDDEN}"` && match[4] !== HIDDEN) {
      continue;
    }
    if (!values.has(name)) {
      throw new ConfigError(`Line ${index + 1} keeps the hidden value of ${match[2]}, which the file no longer has; give the value.`);
    }
    lines[index] = `${match[1]}${match[2]}${match[3]}${values.get(name)}${match[5]}`;
  }
  return lines.join('\n');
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

class ServerConfig {
  constructor(file) {
    this.file = file;
  }

  read() {
    try {
      return fs.readFileSync(this.file(), 'utf8');
    } catch (error) {
      if (error.code === 'ENOENT') {
        return '';
      }
      throw error;
    }
  }

  // { path, text, hidden } for the editor.
  forEditor() {
    return { path: this.file(), ...hideSecrets(this.read()) };
  }

  // Saves what the editor sent; gives the backup's path, or null when there
  // was no file before.
  save(edited) {
    checkText(edited);
    const target = this.file();
    const current = this.read();
    const text = restoreSecrets(edited, current);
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

module.exports = { ServerConfig, ConfigError, hideSecrets, hideSecretsInLine, secretValues, restoreSecrets, isSecretSetting, HIDDEN };
