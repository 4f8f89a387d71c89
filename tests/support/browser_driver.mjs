// A headless Chromium page steered one command at a time, for end-to-end
// tests written in Python (browser.py): each line on standard input is a
// JSON command, each line on standard output its JSON answer
// ({"ok": value} or {"error": text}). Confirmation dialogs are accepted,
// as a person who clicked the button would, and their texts kept for the
// "dialogs" command. The page's script errors and
// console errors (Content-Security-Policy refusals among them) and the
// answers of 400 and above are kept for the "problems" command.
//
//   node browser_driver.mjs <node_modules folder with playwright-core>
//
// Chromium is the `chromium` on the PATH, or the program named by $CHROMIUM.
import readline from 'node:readline';
import { findChromium, launchChromium } from './chromium.mjs';

const [modules] = process.argv.slice(2);
const timeoutMs = 20_000;

const executablePath = findChromium();
if (!modules || !executablePath) {
  console.error(!modules ? 'usage: browser_driver.mjs <node_modules folder>' : 'chromium is not on the PATH: run tools/install-deps.sh');
  process.exit(2);
}
const browser = await launchChromium(modules, executablePath, timeoutMs);
const context = await browser.newContext({ viewport: { width: 1280, height: 900 } });
const page = await context.newPage();
page.setDefaultTimeout(timeoutMs);
const problems = [];
page.on('pageerror', (error) => problems.push(`page error: ${error.message}`));
page.on('console', (message) => {
  if (message.type() === 'error') problems.push(`console: ${message.text()}`);
});
page.on('response', (response) => {
  if (response.status() >= 400) problems.push(`HTTP ${response.status()} ${response.request().method()} ${response.url()}`);
});
const dialogs = [];
page.on('dialog', (dialog) => {
  dialogs.push(dialog.message());
  dialog.accept();
});

// Text of the element, waited for until it holds `text` (or matches the
// regular expression `pattern`).
async function waitForText(selector, text, pattern, timeout) {
  const wanted = pattern ? new RegExp(pattern) : null;
  await page.waitForFunction(([s, t, p]) => {
    const node = document.querySelector(s);
    if (!node) return false;
    return p ? new RegExp(p).test(node.textContent) : node.textContent.includes(t);
  }, [selector, text, wanted ? wanted.source : null], { timeout: timeout || timeoutMs, polling: 100 });
  return page.textContent(selector);
}

const commands = {
  goto: ({ url }) => page.goto(url).then((response) => (response ? response.status() : null)),
  fill: ({ selector, value }) => page.fill(selector, value),
  click: ({ selector }) => page.click(selector),
  press: ({ selector, key }) => page.press(selector, key),
  select: ({ selector, value }) => page.selectOption(selector, value).then(() => null),
  waitFor: ({ selector, state, timeout }) => page.waitForSelector(selector, { state: state || 'visible', timeout }).then(() => null),
  waitForText: ({ selector, text, pattern, timeout }) => waitForText(selector, text, pattern, timeout),
  text: ({ selector }) => page.textContent(selector),
  value: ({ selector }) => page.inputValue(selector),
  count: ({ selector }) => page.locator(selector).count(),
  evaluate: ({ expression }) => page.evaluate(expression),
  screenshot: ({ file }) => page.screenshot({ path: file, fullPage: true }).then(() => file),
  cookies: () => context.cookies(),
  problems: () => problems.splice(0),
  dialogs: () => dialogs.splice(0),
  viewport: ({ width, height }) => page.setViewportSize({ width, height }),
};

const lines = readline.createInterface({ input: process.stdin });
for await (const line of lines) {
  if (!line.trim()) continue;
  let answer;
  try {
    const command = JSON.parse(line);
    if (command.do === 'close') break;
    const run = commands[command.do];
    if (!run) throw new Error(`unknown command ${command.do}`);
    const value = await run(command);
    answer = { ok: value === undefined ? null : value };
  } catch (error) {
    answer = { error: String(error && error.message ? error.message : error) };
  }
  process.stdout.write(`${JSON.stringify(answer)}\n`);
}
await browser.close();
