'use strict';

const assert = require('assert');
const test = require('node:test');

const { HttpApp, HttpError, jsonAnswer } = require('../server/httpApp');
const { Sessions } = require('../server/sessions');

// SetHttpHandler's request and response, as the server hands them over.
function exchange(app, { method = 'GET', path = '/', headers = {}, body = null }) {
  return new Promise((resolve) => {
    const answer = { status: null, headers: null, body: '' };
    const request = {
      method, path, headers: { host: '127.0.0.1:40120', ...headers }, address: '127.0.0.1:5555',
      setDataHandler: (fn) => setImmediate(() => fn(body)),
    };
    const response = {
      writeHead: (status, sent) => Object.assign(answer, { status, headers: sent }),
      write: (text) => { answer.body += text; },
      send: (text) => { answer.body += text; resolve(answer); },
    };
    app.handle(request, response);
  });
}

function makeApp() {
  const sessions = new Sessions();
  const session = sessions.create('ada');
  const changed = [];
  const app = new HttpApp({ sessions, hostAllowed: (name) => ['127.0.0.1', 'localhost', '[::1]'].includes(name),
    refusals: (e) => (e instanceof RangeError ? new HttpError(409, e.message) : null) });
  app.route('GET', '/open', { auth: false }, () => jsonAnswer(200, { open: true }));
  app.route('GET', '/api/thing', {}, (ctx) => jsonAnswer(200, { name: ctx.session.name }));
  app.route('POST', '/api/thing', { largestBody: 100 }, (ctx) => {
    changed.push(ctx.body);
    if (ctx.body.refuse) {
      throw new RangeError('refused');
    }
    return jsonAnswer(200, { ok: true });
  });
  const logged = { cookie: `monitor_session=${session.id}`, 'x-csrf-token': session.csrf };
  return { app, logged, changed };
}

const json = { 'content-type': 'application/json' };

test('every answer carries the strict headers', async () => {
  const { app } = makeApp();
  const answer = await exchange(app, { path: '/open' });
  assert.strictEqual(answer.status, 200);
  assert.match(answer.headers['Content-Security-Policy'], /default-src 'none'; script-src 'self'/);
  assert.strictEqual(answer.headers['X-Frame-Options'], 'DENY');
  assert.strictEqual(answer.headers['X-Content-Type-Options'], 'nosniff');
});

test('refusals, each before anything changes', async () => {
  const { app, logged, changed } = makeApp();
  const cases = [
    [{ path: '/api/thing' }, 401],
    [{ path: '/api/thing', headers: { cookie: logged.cookie } }, 403],
    [{ path: '/api/thing', headers: { cookie: 'monitor_session=forged', 'x-csrf-token': logged['x-csrf-token'] } }, 401],
    [{ path: '/nothing' }, 404],
    [{ path: '/open', headers: { host: 'rebound.example:40120' } }, 421],
    [{ path: '/api/thing', headers: { ...logged, host: 'rebound.example' } }, 421],
    [{ path: '/open', headers: { host: '' } }, 421],
    [{ path: '/open', headers: { host: '127.0.0.1:40120:1' } }, 421],
    [{ path: '/open', headers: { host: 'user@127.0.0.1' } }, 421],
    [{ path: '/api/thing', method: 'PUT', headers: logged }, 405],
    [{ path: '/api/thing', method: 'POST', headers: { ...logged, 'x-csrf-token': 'nope' }, body: '{}' }, 403],
    [{ path: '/api/thing', method: 'POST', headers: { cookie: logged.cookie, ...json }, body: '{}' }, 403],
    [{ path: '/api/thing', method: 'POST', headers: { ...logged, ...json, origin: 'https://evil.invalid' }, body: '{}' }, 403],
    [{ path: '/api/thing', method: 'POST', headers: { ...logged, 'content-type': 'text/plain' }, body: '{}' }, 415],
    [{ path: '/api/thing', method: 'POST', headers: { ...logged, ...json, 'content-length': '101' }, body: '{}' }, 413],
    [{ path: '/api/thing', method: 'POST', headers: { ...logged, ...json, 'content-length': 'x' }, body: '{}' }, 400],
    [{ path: '/api/thing', method: 'POST', headers: { ...logged, ...json, 'content-length': '5' }, body: 'x'.repeat(200) }, 413],
    [{ path: '/api/thing', method: 'POST', headers: { ...logged, ...json, 'content-length': '5' }, body: '{nope' }, 400],
    [{ path: '/api/thing', method: 'POST', headers: { ...logged, ...json, 'content-length': '2' }, body: '[]' }, 400],
    [{ path: '/api/thing', method: 'POST', headers: { ...logged, ...json, 'content-length': '4' }, body: 'null' }, 400],
  ];
  for (const [request, status] of cases) {
    const answer = await exchange(app, request);
    assert.strictEqual(answer.status, status, JSON.stringify(request));
    assert.ok(JSON.parse(answer.body).error);
  }
  assert.deepStrictEqual(changed, []);
});

test('a good changing request from the page itself goes through; a module refusal is its 4xx', async () => {
  const { app, logged, changed } = makeApp();
  const ok = await exchange(app, { path: '/api/thing', method: 'POST', body: '{"a":1}',
    headers: { ...logged, ...json, 'content-length': '7', origin: 'http://127.0.0.1:40120' } });
  assert.strictEqual(ok.status, 200);
  const refused = await exchange(app, { path: '/api/thing', method: 'POST', body: '{"refuse":1}',
    headers: { ...logged, ...json, 'content-length': '12' } });
  assert.strictEqual(refused.status, 409);
  assert.deepStrictEqual(JSON.parse(refused.body), { error: 'refused' });
  assert.deepStrictEqual(changed, [{ a: 1 }, { refuse: 1 }]);
  const read = await exchange(app, { path: '/api/thing?x=1', headers: logged });
  assert.deepStrictEqual(JSON.parse(read.body), { name: 'ada' });
  for (const host of ['LOCALHOST:40120', '[::1]:40120', 'localhost.']) {
    assert.strictEqual((await exchange(app, { path: '/open', headers: { host } })).status, 200, host);
  }
});
