// Opens a trace file in speedscope in headless Chromium, as a person would,
// and prints what the page shows as one JSON object on stdout:
//   {"profiles": [{"title": ..., "names": [...]}, ...], "errors": [...]}
// Each profile is one track of the trace (speedscope's "n" key steps to the
// next); its names are the symbols of the Sandwich view's table. "errors"
// holds the page's script errors, and says so when speedscope imported
// nothing.
//
//   node open_trace.mjs <node_modules folder> <trace file or http(s) URL>
//
// A URL is handed to speedscope as it is (its server must allow the page's
// origin); a screenshot then lands in the working folder.
//
// Chromium is the `chromium` on the PATH, or the program named by $CHROMIUM.
// The page and the trace are served on a free loopback port; a screenshot of
// the last profile lands beside the trace as <trace>.png.
import fs from 'node:fs';
import http from 'node:http';
import path from 'node:path';
import { findChromium, launchChromium } from '../chromium.mjs';

const [modules, tracePath] = process.argv.slice(2);
if (!modules || !tracePath) {
  console.error('usage: open_trace.mjs <node_modules folder> <trace file>');
  process.exit(2);
}
const deadlineMs = 60_000;
const traceIsUrl = /^https?:\/\//.test(tracePath);
const pageRoot = path.join(modules, 'speedscope', 'dist', 'release');

const executablePath = findChromium();
if (!executablePath) {
  console.error('chromium is not on the PATH (and $CHROMIUM is not set): run tools/install-deps.sh');
  process.exit(1);
}

const types = { '.html': 'text/html', '.js': 'text/javascript', '.css': 'text/css', '.json': 'application/json',
                '.wasm': 'application/wasm', '.woff2': 'font/woff2', '.png': 'image/png' };
const server = http.createServer((request, response) => {
  const wanted = new URL(request.url, 'http://localhost').pathname;
  // Only the trace and files directly in speedscope's release folder are served.
  const file = wanted === '/trace.json' ? tracePath : path.join(pageRoot, path.basename(wanted));
  fs.readFile(file, (error, body) => {
    if (error) {
      response.writeHead(404);
      response.end();
      return;
    }
    response.writeHead(200, { 'Content-Type': types[path.extname(file)] || 'application/octet-stream' });
    response.end(body);
  });
});
await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
const base = `http://127.0.0.1:${server.address().port}`;

const browser = await launchChromium(modules, executablePath, deadlineMs);
const errors = [];
const profiles = [];
try {
  // Tall, so that the table's list (which draws only its visible rows) draws them all.
  const page = await browser.newPage({ viewport: { width: 1280, height: 4000 } });
  page.setDefaultTimeout(deadlineMs);
  page.on('pageerror', (error) => errors.push(error.message));
  page.on('console', (message) => { if (message.type() === 'error') errors.push(message.text()); });
  const traceUrl = traceIsUrl ? tracePath : `${base}/trace.json`;
  await page.goto(`${base}/index.html#profileURL=${encodeURIComponent(traceUrl)}&view=sandwich`);

  // The toolbar's title ends in "(i/N)" once a profile of several is shown;
  // a single profile's title is the bare text after the view tabs. A trace
  // it cannot import leaves the welcome page (or its failure text) instead.
  const shown = () => {
    const text = document.body.innerText;
    if (text.includes('Something went wrong') || text.includes('Drag and drop a profile')) {
      return { failed: true };
    }
    const counter = [...document.querySelectorAll('span')].find((s) => /^\(\d+\/\d+\)$/.test(s.textContent));
    if (counter) {
      return { title: counter.parentElement.textContent, counter: counter.textContent };
    }
    const table = [...document.querySelectorAll('th')].some((th) => th.textContent === 'Symbol Name');
    const tab = [...document.querySelectorAll('div')].find((d) => d.lastChild?.textContent === 'Sandwich');
    const title = tab?.parentElement?.nextSibling;
    return table && title?.nodeType === Node.TEXT_NODE && { title: `${title.textContent} (1/1)`, counter: '(1/1)' };
  };
  const visibleNames = () => [...document.querySelectorAll('tr')]
    .filter((row) => row.offsetParent !== null && row.cells.length === 3 && row.cells[0].tagName === 'TD')
    .map((row) => row.cells[2].textContent);

  let state = await (await page.waitForFunction(shown)).jsonValue();
  if (state.failed) {
    errors.push('speedscope did not import the trace');
  } else {
    const count = Number(/\/(\d+)\)/.exec(state.counter)[1]);
    for (let index = 1; index <= count; index++) {
      if (index > 1) {
        await page.keyboard.press('n');
        state = await (await page.waitForFunction(
          (want) => {
            const counter = [...document.querySelectorAll('span')].find((s) => s.textContent === want);
            return counter && { title: counter.parentElement.textContent, counter: counter.textContent };
          }, `(${index}/${count})`)).jsonValue();
      }
      const title = state.title.slice(0, -state.counter.length).trim();
      profiles.push({ title, names: await page.evaluate(visibleNames) });
    }
  }
  await page.screenshot({ path: traceIsUrl ? 'trace.png' : `${tracePath}.png`, clip: { x: 0, y: 0, width: 1280, height: 720 } });
} finally {
  await browser.close();
  server.close();
}
console.log(JSON.stringify({ profiles, errors }));
