// The performance samples of the last hour, for the plots.
'use strict';

const { jsonAnswer } = require('../httpApp');

function addPerfRoutes(app, { perf }) {
  app.route('GET', '/api/perf', {}, () => jsonAnswer(200, { samples: perf.samples }));
}

module.exports = { addPerfRoutes };
