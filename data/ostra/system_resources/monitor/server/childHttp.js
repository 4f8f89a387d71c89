// Reads the game server's own HTTP endpoints (/players.json, /info.json,
// /perf/) as any HTTP client of it would.
'use strict';

const http = require('http');

const TIMEOUT_MS = 3000;
const LARGEST_BODY = 8 * 1024 * 1024;

// Resolves to the body of a 200 answer; rejects with an Error otherwise.
function getText(address, path, headers = {}) {
  return new Promise((resolve, reject) => {
    const match = /^\[?([^\]]*)\]?:(\d+)$/.exec(address);
    if (!match) {
      reject(new Error(`not an address: ${address}`));
      return;
    }
    const request = http.get({ host: match[1], port: Number(match[2]), path, headers, timeout: TIMEOUT_MS }, (response) => {
      const chunks = [];
      let length = 0;
      response.on('data', (chunk) => {
        length += chunk.length;
        if (length > LARGEST_BODY) {
          request.destroy(new Error(`${path} answered more than ${LARGEST_BODY} bytes`));
          return;
        }
        chunks.push(chunk);
      });
      response.on('end', () => {
        if (response.statusCode !== 200) {
          reject(new Error(`${path} answered ${response.statusCode}`));
          return;
        }
        resolve(Buffer.concat(chunks).toString('utf8'));
      });
      response.on('error', reject);
    });
    request.on('timeout', () => request.destroy(new Error(`${path} did not answer within ${TIMEOUT_MS} ms`)));
    request.on('error', reject);
  });
}

async function getJson(address, path, headers = {}) {
  return JSON.parse(await getText(address, path, headers));
}

module.exports = { getText, getJson };
