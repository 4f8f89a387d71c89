// The pages' rule for `exec`: a line typed in the pages runs only files
// inside the server's folder, since any other file the server can read
// would come back a line at a time. `vstr NAME` (and `+vstr`, `-vstr`) runs
// a setting's value as commands, so the rule holds for what it would run
// too: the value the server holds now (asked of it, /setting.json), the
// last value lines sent from the pages gave that setting (the server may
// not have run them yet when it is asked), every value the line itself
// gives it, and in turn the `vstr` commands of those values. The values are
// followed in no order, each once: a line is refused when any value it
// could come to run breaks the rule.
'use strict';

const { HttpError } = require('./httpApp');
const { oneLine } = require('./outsideText');

// How the server shows a secret inside a value it tells (/setting.json).
const SHOWN_SECRET = '********';
// Texts followed for one line at most; a line that needs more is refused.
const MOST_TEXTS = 64;
// Settings whose last value from the pages is kept.
const KEPT_SENT = 500;

const OUTSIDE = "From the pages, exec runs only files inside the server's folder.";

// The names a command runs the value of.
function vstrNames(words) {
  const verb = words[0].toLowerCase();
  if (verb === 'vstr') {
    return words.slice(1, 2);
  }
  return verb === '+vstr' || verb === '-vstr' ? words.slice(1, 3) : [];
}

class ExecRule {
  // secrets: a Secrets (the server's reading of commands); execTarget(file):
  // the file of the server's folder an `exec` of it runs, or null;
  // lookUp(name): a promise of the server's answer for the setting,
  // { exists, secret, value } (no setting exists while no server runs).
  constructor({ secrets, execTarget, lookUp }) {
    Object.assign(this, { secrets, execTarget, lookUp });
    // Lower-case name: the values the last line sent that gave it one could
    // give it.
    this.sentValues = new Map();
  }

  // The values a span of a line gives its setting: as the console reads
  // it, and each of its words (`toggle NAME A B` gives one of them).
  valuesOf(span) {
    return [this.secrets.valueOf(span.raw), ...(this.secrets.commands(span.raw)[0] || [])];
  }

  // A line that kept the rule went to the server.
  sent(line) {
    for (const span of this.secrets.settingSpans(line)) {
      const name = span.name.toLowerCase();
      this.sentValues.delete(name);
      this.sentValues.set(name, this.valuesOf(span));
    }
    for (const name of [...this.sentValues.keys()].slice(0, Math.max(0, this.sentValues.size - KEPT_SENT))) {
      this.sentValues.delete(name);
    }
  }

  // Resolves when the line keeps the rule; rejects with an HttpError (403,
  // or 503 when the server does not say what a setting holds) otherwise.
  async check(line) {
    const texts = [line];
    const given = new Map(this.sentValues);
    const run = new Set();
    const follow = (name, value) => {
      if (this.secrets.isSecret(name)) {
        // vstr runs no secret's value.
        return;
      }
      if (value === SHOWN_SECRET) {
        throw new HttpError(403, `${OUTSIDE} vstr ${oneLine(name)} would run a value the pages are not shown.`);
      }
      if (!texts.includes(value)) {
        if (texts.length >= MOST_TEXTS) {
          throw new HttpError(403, `${OUTSIDE} The values this line would run are too many to look through.`);
        }
        texts.push(value);
      }
    };
    for (let index = 0; index < texts.length; index += 1) {
      const text = texts[index];
      for (const span of this.secrets.settingSpans(text)) {
        const name = span.name.toLowerCase();
        const values = this.valuesOf(span);
        given.set(name, [...(given.get(name) || []), ...values]);
        if (run.has(name)) {
          values.forEach((value) => follow(name, value));
        }
      }
      for (const words of this.secrets.commands(text)) {
        if (words[0].toLowerCase() === 'exec' && !this.execTarget(words[1])) {
          throw new HttpError(403, index === 0 ? OUTSIDE : `${OUTSIDE} vstr would run one outside it.`);
        }
        for (const name of vstrNames(words).map((word) => word.toLowerCase())) {
          if (!run.has(name)) {
            run.add(name);
            (given.get(name) || []).forEach((value) => follow(name, value));
            const held = await this.held(name);
            if (held !== null) {
              follow(name, held);
            }
          }
        }
      }
    }
  }

  // The value the server holds for the setting, null for none it runs.
  async held(name) {
    let answer;
    try {
      answer = await this.lookUp(name);
    } catch (error) {
      throw new HttpError(503, `The server did not say what ${oneLine(name)} holds (${oneLine(error.message)}): the line is not sent.`);
    }
    if (!answer || answer.exists !== true || answer.secret === true) {
      return null;
    }
    if (typeof answer.value !== 'string') {
      throw new HttpError(503, `The server did not say what ${oneLine(name)} holds: the line is not sent.`);
    }
    return answer.value;
  }
}

module.exports = { ExecRule };
