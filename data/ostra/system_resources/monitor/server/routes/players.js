// The players the server lists, and the Kick and Ban actions, which run
// the server's own commands (`clientkick`, `ban`) with the reason given.
'use strict';

const { HttpError, jsonAnswer } = require('../httpApp');
const { quoted, netId } = require('../commandText');
const { oneLine } = require('../outsideText');

// Ban durations the form offers, as the `ban` command takes them; none is
// a ban for good.
const BAN_DURATIONS = new Set(['', '1h', '1d', '7d', '30d']);

// `ban` reads the word after the player as a duration when it looks like
// one, so a ban for good names its duration too: a reason such as
// "3 strikes" or "7d" must stay the reason, not end or shorten the ban.
const FOR_GOOD = 'permanent';

const LONGEST_REASON = 200;

function reasonOf(body, fallback) {
  if (body.reason !== undefined && (typeof body.reason !== 'string' || body.reason.length > LONGEST_REASON)) {
    throw new HttpError(400, `A reason is text of at most ${LONGEST_REASON} characters.`);
  }
  return body.reason && body.reason.trim() ? body.reason : fallback;
}

function addPlayerRoutes(app, { watch, child, log }) {
  app.route('GET', '/api/players', {}, () => jsonAnswer(200, {
    players: watch.players,
    readAt: watch.readAt,
    error: watch.error,
  }));

  app.route('POST', '/api/players', {}, (ctx) => {
    const id = netId(ctx.body.id);
    if (id === null) {
      throw new HttpError(400, 'A player is named by the net id, a whole number from 1 to 65535.');
    }
    const player = watch.players.find((candidate) => candidate.id === id);
    if (!player) {
      throw new HttpError(404, `No player with net id ${id} is connected.`);
    }
    const by = ctx.session.name;
    if (ctx.body.action === 'kick') {
      const reason = reasonOf(ctx.body, `Kicked by ${by}.`);
      child.send(`clientkick ${id} ${quoted(reason)}`);
      log(`${by} kicked ${oneLine(player.name)} (${id}): ${oneLine(reason)}`);
    } else if (ctx.body.action === 'ban') {
      const duration = ctx.body.duration === undefined ? '' : ctx.body.duration;
      if (!BAN_DURATIONS.has(duration)) {
        throw new HttpError(400, `A ban lasts ${[...BAN_DURATIONS].filter(Boolean).join(', ')} or for good ("").`);
      }
      const reason = reasonOf(ctx.body, `Banned by ${by}.`);
      child.send(['ban', String(id), duration || FOR_GOOD, quoted(reason)].join(' '));
      log(`${by} banned ${oneLine(player.name)} (${id})${duration ? ` for ${duration}` : ''}: ${oneLine(reason)}`);
    } else {
      throw new HttpError(400, 'The action is "kick" or "ban".');
    }
    return jsonAnswer(200, { sent: true });
  });
}

module.exports = { addPlayerRoutes };
