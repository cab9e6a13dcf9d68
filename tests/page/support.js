'use strict';
// Shared fixture of the page tests: a static server for dist/, Debian's chromium driven by
// playwright-core, and a stub of the native side's page interface.

const fs = require('node:fs');
const fsp = require('node:fs/promises');
const http = require('node:http');
const os = require('node:os');
const path = require('node:path');
const { chromium } = require('playwright-core');

const ROOT = path.resolve(__dirname, '..', '..');
const DIST = path.join(ROOT, 'dist');
const FONTS = path.join(ROOT, 'node_modules', '@fontsource-variable', 'inter', 'files');
// Fake time at which the page script runs, in milliseconds.
const START = 1000;
const SHOTS = process.env.NELVO_PAGE_SHOTS || path.join(__dirname, 'out');

const TYPES = {
  '.html': 'text/html',
  '.js': 'text/javascript',
  '.css': 'text/css',
  '.svg': 'image/svg+xml',
  '.png': 'image/png',
  '.woff2': 'font/woff2',
};

// Serves dist/ as the web view does, and /fonts/* from the npm package the build takes them from.
async function startServer() {
  const server = http.createServer((req, res) => {
    const pathname = decodeURIComponent(new URL(req.url, 'http://x').pathname);
    const [base, rel] = pathname.startsWith('/fonts/')
      ? [FONTS, pathname.slice('/fonts/'.length)]
      : [DIST, pathname === '/' ? 'index.html' : pathname.slice(1)];
    const file = path.resolve(base, rel);
    if (req.method !== 'GET' || !file.startsWith(base + path.sep)) {
      res.writeHead(404).end();
      return;
    }
    fs.readFile(file, (err, body) => {
      if (err) {
        res.writeHead(404).end();
        return;
      }
      res.writeHead(200, { 'Content-Type': TYPES[path.extname(file)] || 'application/octet-stream' });
      res.end(body);
    });
  });
  await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
  const { port } = server.address();
  return {
    url: `http://127.0.0.1:${port}/`,
    close: () =>
      new Promise((resolve) => {
        server.close(resolve);
        server.closeAllConnections();
      }),
  };
}

function findChromium() {
  if (process.env.NELVO_CHROMIUM) return process.env.NELVO_CHROMIUM;
  for (const dir of (process.env.PATH || '').split(path.delimiter).filter(Boolean)) {
    for (const name of ['chromium', 'chromium-browser']) {
      const candidate = path.join(dir, name);
      try {
        fs.accessSync(candidate, fs.constants.X_OK);
        return candidate;
      } catch (e) {
        // not here
      }
    }
  }
  throw new Error('chromium not found on PATH (or set NELVO_CHROMIUM)');
}

// Runs in the page before app.js: records every invocation, answers the window commands with
// null, keeps "install" pending until the test settles it, and lets the test emit events.
function stubScript({ storedLang, fonts, failWindowCommands }) {
  if (storedLang !== undefined) localStorage.setItem('nelvo-setup-lang', storedLang);
  if (fonts === 'ready' || fonts === 'never') {
    const ready = fonts === 'ready' ? Promise.resolve(document.fonts) : new Promise(() => {});
    Object.defineProperty(document.fonts, 'ready', { get: () => ready });
    document.fonts.load = () => ready.then(() => []);
  }
  const stub = { calls: [], pending: [], listeners: {}, nextId: 1, errors: [] };
  window.addEventListener('unhandledrejection', (e) => stub.errors.push(String(e.reason)));
  window.addEventListener('error', (e) => stub.errors.push(String(e.message)));
  stub.emit = (event, payload) => {
    for (const handler of stub.listeners[event] || []) handler({ event, id: stub.nextId++, payload });
  };
  stub.settle = (command, ok, value) => {
    const index = stub.pending.findIndex((p) => p.command === command);
    if (index < 0) throw new Error(`no pending ${command}`);
    const [call] = stub.pending.splice(index, 1);
    if (ok) call.resolve(value);
    else call.reject(value);
  };
  window.__stub = stub;
  window.__webview__ = {
    invoke(command, args) {
      stub.calls.push({ command, args });
      return new Promise((resolve, reject) => {
        if (command === 'install') stub.pending.push({ command, resolve, reject });
        else if (failWindowCommands) reject('window request failed');
        else resolve(null);
      });
    },
    listen(event, handler) {
      (stub.listeners[event] = stub.listeners[event] || []).push(handler);
      return Promise.resolve(() => {
        stub.listeners[event] = stub.listeners[event].filter((h) => h !== handler);
      });
    },
  };
}

// One fresh browser profile per case, so storage, theme and window size never leak between cases.
async function openPage(server, options = {}) {
  const {
    theme = 'dark',
    width = 940,
    height = 640,
    storedLang,
    fonts = 'ready',
    clock = true,
    failWindowCommands = false,
  } = options;
  const home = await fsp.mkdtemp(path.join(os.tmpdir(), 'nelvo-page-'));
  const asRoot = process.getuid?.() === 0;
  const args = [
    '--headless',
    '--disable-gpu',
    '--disable-quic',
    '--no-first-run',
    '--disable-background-networking',
    '--disable-component-update',
    '--disable-sync',
  ];
  if (asRoot) args.push('--no-sandbox');
  const context = await chromium.launchPersistentContext(path.join(home, 'profile'), {
    executablePath: findChromium(),
    headless: true,
    chromiumSandbox: !asRoot,
    args,
    env: { ...process.env, HOME: home, TMPDIR: home, XDG_CONFIG_HOME: home, XDG_CACHE_HOME: home },
    viewport: { width, height },
    colorScheme: theme === 'light' ? 'light' : 'dark',
  });
  const page = context.pages()[0] || (await context.newPage());
  await page.addInitScript(stubScript, { storedLang, fonts, failWindowCommands });
  if (clock) {
    // Paused before the page loads: the script starts at a known instant and time moves only
    // when a case runs it forward.
    await page.clock.install({ time: 0 });
    await page.clock.pauseAt(START);
  }
  await page.goto(server.url);
  return {
    page,
    async close() {
      await context.close();
      await fsp.rm(home, { recursive: true, force: true });
    },
  };
}

// Opens a case, runs it and always closes its browser.
async function withPage(server, options, body) {
  const app = await openPage(server, options);
  try {
    await body(app.page);
  } finally {
    await app.close();
  }
}

// Page-side readers used by many cases.
const activeScreens = (page) =>
  page.$$eval('.screen.active', (screens) => screens.map((s) => s.id));
const calls = (page) => page.evaluate(() => window.__stub.calls.map((c) => c.command));
const pageErrors = (page) => page.evaluate(() => window.__stub.errors);
const text = (page, id) => page.$eval(`#${id}`, (el) => el.textContent);
const classes = (page, selector) => page.$eval(selector, (el) => [...el.classList]);

// Ends the greeting as a user would: a click into the content area.
async function skipGreeting(page) {
  await page.mouse.click(20, 300);
}

async function screenshot(page, name) {
  await fsp.mkdir(SHOTS, { recursive: true });
  await page.screenshot({ path: path.join(SHOTS, `${name}.png`), animations: 'disabled' });
}

module.exports = {
  START,
  startServer,
  openPage,
  withPage,
  activeScreens,
  calls,
  pageErrors,
  text,
  classes,
  skipGreeting,
  screenshot,
};
