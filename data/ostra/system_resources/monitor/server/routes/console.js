// The live console: the kept lines, a stream of the new ones (server-sent
// events), and a command line sent to the server's input.
//
// A stream ends by itself after 45 s, before a resource request's time
// limit, and the browser's EventSource comes back at once with the last
// line number it saw, so no line is lost. While it runs, a comment line
// every 2 s keeps the connection from counting as idle.
'use strict';

const { HttpError, jsonAnswer } = require('../httpApp');
const { oneLine } = require('../outsideText');

const STREAM_MS = 45_000;
const KEEPALIVE_MS = 2_000;
const LONGEST_COMMAND = 1024;

function lineNumber(text) {
  const number = Number(text);
  return Number.isInteger(number) && number >= 0 ? number : 0;
}

// secrets: a Secrets (the typed line is shown with what it sets secret
// hidden); redact(line): a line with the secrets' known values hidden, as
// the server's output is shown; execRule: an ExecRule, which a typed line
// must keep (an `exec` runs only files of the server's folder, also through
// `vstr`).
function addConsoleRoutes(app, { ring, child, sessions, secrets, redact, execRule, log, timers = globalThis }) {
  app.route('GET', '/api/console', {}, (ctx) => jsonAnswer(200, { lines: ring.after(lineNumber(ctx.query.get('after'))) }));

  app.route('GET', '/api/console/events', { stream: true }, (ctx) => {
    const after = lineNumber(ctx.headers['last-event-id'] ?? ctx.query.get('after'));
    const stream = ctx.stream({ 'Content-Type': 'text/event-stream; charset=utf-8', 'Cache-Control': 'no-store' });
    const event = (line) => `id: ${line.id}\ndata: ${JSON.stringify(line)}\n\n`;
    let pending = [];
    let flushTimer = null;
    let open = true;
    const write = (text) => {
      try {
        stream.write(text);
      } catch {
        close();
      }
    };
    // Lines printed together leave together, at the next tick.
    const flush = () => {
      flushTimer = null;
      if (open && pending.length > 0) {
        write(pending.map(event).join(''));
      }
      pending = [];
    };
    const unsubscribe = ring.subscribe((line) => {
      pending.push(line);
      flushTimer ??= timers.setTimeout(flush, 0);
    });
    const keepalive = timers.setInterval(() => {
      // A session that ended (logout, removal, its 12 hours) ends its stream.
      if (!sessions.usable(ctx.headers)) {
        close();
        return;
      }
      write(': keepalive\n\n');
    }, KEEPALIVE_MS);
    const ending = timers.setTimeout(() => close(), STREAM_MS);
    function close() {
      if (!open) {
        return;
      }
      open = false;
      unsubscribe();
      timers.clearInterval(keepalive);
      timers.clearTimeout(ending);
      if (flushTimer) {
        timers.clearTimeout(flushTimer);
      }
      try {
        stream.end();
      } catch {
        // The connection is gone already.
      }
    }
    write(`retry: 1000\n\n${ring.after(after).map(event).join('')}`);
    return null;
  });

  app.route('POST', '/api/console', {}, async (ctx) => {
    const { command } = ctx.body;
    if (typeof command !== 'string' || command.trim() === '' || command.length > LONGEST_COMMAND || /[\r\n]/.test(command)) {
      throw new HttpError(400, `A command is one line of at most ${LONGEST_COMMAND} characters.`);
    }
    await execRule.check(command);
    const shown = redact(secrets.hideInCommand(command));
    child.send(command);
    execRule.sent(command);
    ring.push(`> ${shown}`, 'monitor');
    log(`${ctx.session.name} ran: ${oneLine(shown)}`, { toRing: false });
    return jsonAnswer(200, { sent: true });
  });
}

module.exports = { addConsoleRoutes };
