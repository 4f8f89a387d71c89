// Console text as the pages and the monitor's own console may show it: the
// values of secret settings hidden. Which settings are secret, and where a
// text gives one a value, the server says itself (its natives
// IsSecretSetting, FindSettingValues and SplitConsoleCommands): its one list
// of secrets, and its own reading of commands, so that a value is hidden in
// every form the console would take it (`set`, `sets`, `setr`, `seta`, a
// setting's name followed by its value, quoted values with blanks), and so
// is a value that would set a secret once `vstr` runs it (`set x "set
// rcon_password pw"`).
//
// The server's output never prints a secret's value, but a value can still
// reach it by another way (a script that prints what it was given, a `say`):
// the values the configuration and the typed commands gave are hidden
// wherever they show up.
'use strict';

const HIDDEN = '(hidden)';
// Shorter values are hidden where the configuration sets them, not
// everywhere they occur: two or three letters are in every other line.
const SHORTEST_HIDDEN_EVERYWHERE = 4;
const KEPT_TYPED_VALUES = 100;
// How deep the values inside a hidden value are followed, as the server
// follows them.
const DEEPEST_VALUE = 8;

// A secret setting's value in a line the server printed: "NAME = VALUE"
// (cmdlist; the value runs to the end of the line or its colour code), and
// "\"NAME\" is \"VALUE\"" (a setting's name typed alone). A name starts the
// line, follows a character that cannot be part of it, or follows a colour
// code, which the console glues to the text.
const BEFORE_NAME = '(^|[^\\w\\x1b]|\\x1b\\[[0-9;]*m)';
const LISTED_VALUE = new RegExp(`${BEFORE_NAME}([A-Za-z_][\\w.]*)( = )([^\\x1b]+)`, 'g');
const QUERIED_VALUE = /"([A-Za-z_][\w.]*)"( is )"([^"]*)"/g;

// A span of `text` (string indices) from a span of its UTF-8 bytes. The
// server's spans start and end at words, which never split a character.
function toStringSpans(text, byteSpans) {
  const bytes = Buffer.from(text, 'utf8');
  return byteSpans.map(({ name, offset, length, secret }) => {
    const start = bytes.subarray(0, offset).toString('utf8').length;
    const end = start + bytes.subarray(offset, offset + length).toString('utf8').length;
    return { name: String(name), start, end, raw: text.slice(start, end), secret: secret === true };
  });
}

// The text with each span replaced by `shown(span)`.
function replaceSpans(text, spans, shown) {
  let result = '';
  let copied = 0;
  for (const span of spans) {
    result += text.slice(copied, span.start) + shown(span);
    copied = span.end;
  }
  return result + text.slice(copied);
}

class Secrets {
  // server: { isSecret(name), settingValues(text): [{ name, offset, length,
  // secret }] in bytes, commands(text): [[word, ...], ...] }.
  constructor(server) {
    this.server = server;
    this.secretNames = new Map();
    this.typedValues = [];
  }

  isSecret(name) {
    const key = String(name).toLowerCase();
    if (!this.secretNames.has(key)) {
      this.secretNames.set(key, this.server.isSecret(String(name)) === true);
    }
    return this.secretNames.get(key);
  }

  // [{ name, start, end, raw, secret }]: where the text gives a setting a
  // value, in its own indices, `raw` the value as written (quotes and all),
  // `secret` whether the value is hidden.
  settingSpans(text) {
    const found = this.server.settingValues(text);
    return Array.isArray(found) ? toStringSpans(text, found.filter((value) => value && typeof value === 'object')) : [];
  }

  // The spans of the values that are hidden.
  spans(text) {
    return this.settingSpans(text).filter((span) => span.secret);
  }

  // The commands of the text, each its words as the console reads them.
  commands(text) {
    const found = this.server.commands(text);
    return Array.isArray(found) ? found.filter(Array.isArray).map((words) => words.map(String)) : [];
  }

  // The value a span gives, as the console reads it.
  valueOf(raw) {
    const [words = []] = this.commands(raw);
    if (words.length === 1 && words[0].startsWith('[')) {
      try {
        const pair = JSON.parse(words[0]);
        return Array.isArray(pair) && typeof pair[1] === 'string' ? pair[1] : '';
      } catch {
        return '';
      }
    }
    return words.join(' ');
  }

  // The value a hidden span gives, and those that value gives secrets in
  // turn when run.
  hiddenValues(raw, depth = 0) {
    const value = this.valueOf(raw);
    if (depth >= DEEPEST_VALUE) {
      return [value];
    }
    return [value, ...this.spans(value).flatMap((span) => this.hiddenValues(span.raw, depth + 1))];
  }

  // A typed command as it may be shown; the values it gives are hidden
  // from then on wherever they show up.
  hideInCommand(command) {
    const spans = this.spans(command);
    for (const span of spans) {
      this.hiddenValues(span.raw).forEach((value) => this.rememberTyped(value));
    }
    return replaceSpans(command, spans, () => HIDDEN);
  }

  rememberTyped(value) {
    if (value.length >= SHORTEST_HIDDEN_EVERYWHERE && !this.typedValues.includes(value)) {
      this.typedValues.push(value);
      this.typedValues.splice(0, Math.max(0, this.typedValues.length - KEPT_TYPED_VALUES));
    }
  }

  // The values the text gives secret settings.
  valuesIn(text) {
    return this.spans(text).flatMap((span) => this.hiddenValues(span.raw)).filter(Boolean);
  }

  // A line of the server's output as it may be shown; `known`: the values
  // the configuration gives secrets.
  hideInLine(line, known = []) {
    let shown = line
      .replace(LISTED_VALUE, (whole, before, name, separator) => (this.isSecret(name)
        ? `${before}${name}${separator}${HIDDEN}` : whole))
      .replace(QUERIED_VALUE, (whole, name, separator, value) => (this.isSecret(name) && value
        ? `"${name}"${separator}"${HIDDEN}"` : whole));
    for (const value of [...known, ...this.typedValues]) {
      if (value.length >= SHORTEST_HIDDEN_EVERYWHERE) {
        shown = shown.split(value).join(HIDDEN);
      }
    }
    return shown;
  }
}

module.exports = { Secrets, replaceSpans, HIDDEN };
