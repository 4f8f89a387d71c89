// The tests' headless Chromium: where it is (the program $CHROMIUM names,
// else the `chromium` on the PATH, which tools/install-deps.sh installs from
// Debian), and how every test starts it: through the playwright-core of a
// node_modules folder, without GPU or QUIC and without its own background
// downloads and updates.
import fs from 'node:fs';
import path from 'node:path';

// The program's path, or null.
export function findChromium() {
  if (process.env.CHROMIUM) return process.env.CHROMIUM;
  for (const dir of (process.env.PATH || '').split(path.delimiter)) {
    const candidate = path.join(dir, 'chromium');
    try {
      fs.accessSync(candidate, fs.constants.X_OK);
      return candidate;
    } catch {}
  }
  return null;
}

// Resolves to playwright's Browser once Chromium runs.
export async function launchChromium(modules, executablePath, timeoutMs) {
  const { chromium } = await import(path.join(modules, 'playwright-core', 'index.mjs'));
  return chromium.launch({
    executablePath,
    timeout: timeoutMs,
    args: ['--disable-gpu', '--disable-quic', '--no-first-run', '--disable-background-networking',
           '--disable-component-update', '--disable-sync'],
  });
}
