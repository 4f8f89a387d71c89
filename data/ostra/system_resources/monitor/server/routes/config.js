// The server's configuration file in the editor: read (secrets hidden) and
// saved (atomically, the previous text kept).
'use strict';

const { jsonAnswer } = require('../httpApp');

const LARGEST_BODY = 2 * 1024 * 1024;

function addConfigRoutes(app, { config, log }) {
  app.route('GET', '/api/config', {}, () => jsonAnswer(200, config.forEditor()));

  app.route('POST', '/api/config', { largestBody: LARGEST_BODY }, (ctx) => {
    const backup = config.save(ctx.body.text);
    log(`${ctx.session.name} saved ${config.file()}${backup ? ` (the previous text is in ${backup})` : ''}.`);
    return jsonAnswer(200, { saved: true, backup });
  });
}

module.exports = { addConfigRoutes };
