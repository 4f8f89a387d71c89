// The ban list: the bans in force (those whose text holds the search, at
// most 500, newest first), and Unban, which runs the server's `unban N`.
'use strict';

const { HttpError, jsonAnswer } = require('../httpApp');

const SHOWN_BANS = 500;
const LONGEST_SEARCH = 100;

function matches(ban, search) {
  return [String(ban.id), ban.name, ban.reason, ...ban.identifiers].some((field) => field.toLowerCase().includes(search));
}

function addBanRoutes(app, { bans, child, log }) {
  app.route('GET', '/api/bans', {}, (ctx) => {
    const search = (ctx.query.get('search') || '').slice(0, LONGEST_SEARCH).toLowerCase();
    const list = bans.read();
    const found = search ? list.bans.filter((ban) => matches(ban, search)) : list.bans;
    return jsonAnswer(200, { bans: found.slice(0, SHOWN_BANS), total: found.length, skipped: list.skipped,
      file: list.file, error: list.error, serverState: child.state });
  });

  app.route('POST', '/api/bans', {}, (ctx) => {
    const { action, id } = ctx.body;
    if (action !== 'unban') {
      throw new HttpError(400, 'The action is "unban".');
    }
    if (!Number.isSafeInteger(id) || id < 1) {
      throw new HttpError(400, 'A ban is named by its number, a whole number from 1.');
    }
    const ban = bans.read().bans.find((candidate) => candidate.id === id);
    if (!ban) {
      throw new HttpError(404, `No ban in force has the number ${id}.`);
    }
    child.send(`unban ${id}`);
    log(`${ctx.session.name} lifted ban #${id}.`);
    return jsonAnswer(200, { sent: true });
  });
}

module.exports = { addBanRoutes };
