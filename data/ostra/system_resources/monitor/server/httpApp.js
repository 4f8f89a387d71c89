// The monitor's HTTP side, on SetHttpHandler's request and response (all
// under /monitor/): a table of routes, each with its method, whether it
// needs a logged-in administrator, and how large a body it takes.
//
// Every answer carries a strict Content-Security-Policy and the other
// headers that keep the pages out of frames and sniffing. A request whose
// Host is not one of the monitor's own names is refused before anything
// else (a page of another site whose name was made to point here, DNS
// rebinding, would otherwise read the answers). A request of a session must
// carry the session's token in the "X-CSRF-Token" header (sessions.js); a
// changing request (POST) must come from the page's own origin when the
// browser names one, and must send JSON. Whatever fails (a broken body, a
// body too large, an unknown path or action) gets a 4xx with a JSON "error"
// text, before anything changes.
'use strict';

const SECURITY_HEADERS = {
  'Content-Security-Policy': "default-src 'none'; script-src 'self'; style-src 'self'; img-src 'self' data:; " +
    "connect-src 'self'; font-src 'self'; base-uri 'none'; form-action 'self'; frame-ancestors 'none'",
  'X-Content-Type-Options': 'nosniff',
  'X-Frame-Options': 'DENY',
  'Referrer-Policy': 'no-referrer',
  'Cross-Origin-Opener-Policy': 'same-origin',
  'Cross-Origin-Resource-Policy': 'same-origin',
};
const DEFAULT_LARGEST_BODY = 64 * 1024;

// A refusal with its HTTP status; the text is the answer's "error".
class HttpError extends Error {
  constructor(status, message, headers = {}) {
    super(message);
    this.status = status;
    this.headers = headers;
  }
}

function jsonAnswer(status, value, headers = {}) {
  return { status, headers: { 'Content-Type': 'application/json; charset=utf-8', 'Cache-Control': 'no-store', ...headers },
    body: JSON.stringify(value) };
}

// The address without its port ("127.0.0.1:5000", "[::1]:5000").
function hostOf(address) {
  const match = /^\[?(.*?)\]?:\d+$/.exec(String(address || ''));
  return match ? match[1] : String(address || '');
}

// The name of a Host header, in lower case without its port ("[::1]" keeps
// its brackets), or null when there is none that reads.
function hostName(host) {
  const match = /^(\[[0-9A-Fa-f:.]+\]|[^\s:[\]/@]+)(:\d{1,5})?$/.exec(String(host || '').trim());
  return match ? match[1].toLowerCase().replace(/\.$/, '') : null;
}

function originMatches(origin, host) {
  try {
    return new URL(origin).host === host;
  } catch {
    return false;
  }
}

class HttpApp {
  // sessions: Sessions; hostAllowed(name): whether the Host header's name is
  // one of the monitor's; refusals(error): the HttpError a module's own
  // refusal stands for, or null; log(text): the monitor's console.
  constructor({ sessions, hostAllowed, refusals = () => null, log = () => {} }) {
    Object.assign(this, { sessions, hostAllowed, refusals, log });
    this.routes = [];
  }

  // options: auth (default true), largestBody, stream (the handler answers
  // through ctx.stream itself).
  route(method, path, options, handler) {
    this.routes.push({ method, path, auth: options.auth !== false, largestBody: options.largestBody || DEFAULT_LARGEST_BODY,
      stream: options.stream === true, handler });
  }

  // SetHttpHandler's handler.
  handle(request, response) {
    this.answer(request, response).catch((error) => {
      this.log(`An HTTP request failed: ${error.stack || error}`);
      this.send(response, jsonAnswer(500, { error: 'The monitor failed to answer.' }));
    });
  }

  async answer(request, response) {
    let answer;
    try {
      answer = await this.dispatch(request, response);
    } catch (error) {
      const refusal = error instanceof HttpError ? error : this.refusals(error);
      if (!refusal) {
        throw error;
      }
      answer = jsonAnswer(refusal.status, { error: refusal.message }, refusal.headers);
    }
    if (answer) {
      this.send(response, answer);
    }
  }

  async dispatch(request, response) {
    const host = hostName((request.headers || {}).host);
    if (!host || !this.hostAllowed(host)) {
      throw new HttpError(421, 'This monitor does not answer for that host name (monitor_hostNames adds names).');
    }
    let url;
    try {
      url = new URL(request.path, 'http://monitor.invalid');
    } catch {
      throw new HttpError(400, 'The request target cannot be read.');
    }
    const routes = this.routes.filter((route) => route.path === url.pathname);
    if (routes.length === 0) {
      throw new HttpError(404, 'Not found.');
    }
    const route = routes.find((candidate) => candidate.method === request.method);
    if (!route) {
      throw new HttpError(405, `${url.pathname} takes ${routes.map((r) => r.method).join(', ')}.`,
        { Allow: routes.map((r) => r.method).join(', ') });
    }
    const headers = request.headers || {};
    const ctx = { url, query: url.searchParams, headers, address: hostOf(request.address), session: null, body: null,
      secure: request.secure === true };
    if (route.auth) {
      const { session, tokenMatches } = this.sessions.fromRequest(headers);
      if (!session) {
        throw new HttpError(401, 'Log in first.');
      }
      if (!tokenMatches) {
        throw new HttpError(403, 'The request has no valid CSRF token.');
      }
      ctx.session = session;
    }
    if (route.method === 'POST') {
      if (headers.origin && !originMatches(headers.origin, headers.host)) {
        throw new HttpError(403, 'The request comes from another site.');
      }
      ctx.body = await this.readJson(request, headers, route.largestBody);
    }
    if (route.stream) {
      ctx.stream = (streamHeaders) => {
        response.writeHead(200, { ...SECURITY_HEADERS, ...streamHeaders });
        return { write: (text) => response.write(text), end: () => response.send('') };
      };
    }
    return route.handler(ctx);
  }

  readJson(request, headers, largest) {
    const declared = headers['content-length'];
    if (declared !== undefined && !/^\d+$/.test(declared)) {
      throw new HttpError(400, 'The Content-Length cannot be read.');
    }
    if (Number(declared) > largest) {
      throw new HttpError(413, `The request body is larger than ${largest} bytes.`);
    }
    const type = String(headers['content-type'] || '').split(';')[0].trim().toLowerCase();
    if (type !== 'application/json') {
      throw new HttpError(415, 'Send the request body as application/json.');
    }
    const parse = (body) => {
      if (Buffer.byteLength(body) > largest) {
        throw new HttpError(413, `The request body is larger than ${largest} bytes.`);
      }
      let value;
      try {
        value = JSON.parse(body);
      } catch {
        throw new HttpError(400, 'The request body is not JSON.');
      }
      if (value === null || typeof value !== 'object' || Array.isArray(value)) {
        throw new HttpError(400, 'The request body must be a JSON object.');
      }
      return value;
    };
    if (declared === '0' || (declared === undefined && !headers['transfer-encoding'])) {
      return parse('');
    }
    return new Promise((resolve, reject) => {
      request.setDataHandler((body) => {
        try {
          resolve(parse(typeof body === 'string' ? body : Buffer.from(body).toString('utf8')));
        } catch (error) {
          reject(error);
        }
      });
    });
  }

  send(response, answer) {
    response.writeHead(answer.status, { ...SECURITY_HEADERS, ...answer.headers });
    response.send(answer.body);
  }
}

module.exports = { HttpApp, HttpError, jsonAnswer, SECURITY_HEADERS };
