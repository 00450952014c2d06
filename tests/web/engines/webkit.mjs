// WebKitGTK (its MiniBrowser, QJBMP_WEBKIT, run by WebKitWebDriver with --automation) on an
// X server of its own (Xvfb), by plain W3C WebDriver calls. A driver and a session for each
// language (the browser takes it from its environment), each with a HOME of its own whose
// download folder (XDG_DOWNLOAD_DIR) takes the downloads.
//
// The page is served from 127.0.0.1 (on a file:// page the engine tells an error only as
// "Script error."), by a server of each context's own on a port of its own: a context is an
// origin, so that its pages share their storage and no other context's. The server puts a
// script first in the page's head that keeps the errors and warnings the page raises, to be
// read back (WebDriver tells a test of none), and takes any request but the page's as a
// problem; the page's resources loaded (performance entries) are checked too.
// engine.mjs says what an adapter gives.
import { execFileSync, spawn } from 'node:child_process';
import fs from 'node:fs';
import http from 'node:http';
import os from 'node:os';
import path from 'node:path';
import { watchedFolder } from './downloads.mjs';
import { candidates, roleElements } from './roles.mjs';
import { callTimeout, waitUntil } from './wait.mjs';

// WebDriver shows a test no question the page asks (beforeunload); a browser's language is its
// process's; the driver lets go of the middle and the right button as if it were the left one,
// so that to the page they stay pressed.
export const can = { seeLeavePrompt: false, setLanguage: false, otherButtons: false, emulateMedia: false };

const elementKey = 'element-6066-11e4-a52e-4f735466cecf';

// WebDriver's codes of the keys that are no character.
const keyCodes = {
  Backspace: '\uE003', Tab: '\uE004', Enter: '\uE007', Shift: '\uE008', Control: '\uE009', Alt: '\uE00A',
  Escape: '\uE00C', Space: ' ', PageUp: '\uE00E', PageDown: '\uE00F', End: '\uE010', Home: '\uE011',
  ArrowLeft: '\uE012', ArrowUp: '\uE013', ArrowRight: '\uE014', ArrowDown: '\uE015', Delete: '\uE017', Meta: '\uE03D',
};
const key = (name) => {
  if (keyCodes[name]) return keyCodes[name];
  if ([...name].length === 1) return name;
  throw new Error(`no WebDriver code for the key ${name}`);
};
const buttons = { left: 0, middle: 1, right: 2 };

// Kept as the page starts: what it raises and what its policy refused it, for the test to read.
const watcher = `<script>(() => {
  const problems = window.__qjbmpProblems = [];
  addEventListener('error', (event) => problems.push('error ' + event.message));
  addEventListener('unhandledrejection', (event) => problems.push('error ' + (event.reason && event.reason.message || event.reason)));
  // (Not the browser's own look for the site's icon, which it makes of a page it had over http.)
  addEventListener('securitypolicyviolation', (event) => event.blockedURI.endsWith('/favicon.ico') || problems.push('request ' + event.blockedURI + ' (refused by ' + event.violatedDirective + ')'));
  for (const type of ['error', 'warn']) {
    const original = console[type];
    console[type] = (...args) => { problems.push('console ' + args.join(' ')); original.apply(console, args); };
  }
})();</script>`;

function startX() {
  return new Promise((resolve, reject) => {
    const server = spawn('Xvfb', ['-displayfd', '3', '-screen', '0', '1600x1200x24', '-nolisten', 'tcp'], { stdio: ['ignore', 'ignore', 'ignore', 'pipe'] });
    let text = '';
    server.on('error', reject);
    server.stdio[3].on('data', (data) => {
      text += data;
      if (text.includes('\n')) resolve({ server, display: `:${text.trim()}` });
    });
  });
}

function freePort() {
  return new Promise((resolve) => {
    const probe = http.createServer();
    probe.listen(0, '127.0.0.1', () => {
      const { port } = probe.address();
      probe.close(() => resolve(port));
    });
  });
}

// A driver with its session, its browser in the language of locale.
async function startDriver(display, locale) {
  const home = fs.mkdtempSync(path.join(os.tmpdir(), 'qjbmp-web-webkit-'));
  const downloads = path.join(home, 'Downloads');
  fs.mkdirSync(downloads);
  fs.mkdirSync(path.join(home, '.config'));
  fs.writeFileSync(path.join(home, '.config', 'user-dirs.dirs'), `XDG_DOWNLOAD_DIR="${downloads}"\n`);
  // The engine takes its language from the C library's locale, which must be there: made
  // with localedef into a folder of the browser's own, whatever the machine has installed.
  const language = locale.replace('-', '_');
  const locales = path.join(home, 'locales');
  fs.mkdirSync(locales);
  execFileSync('localedef', ['-i', language, '-f', 'UTF-8', path.join(locales, `${language}.UTF-8`)]);
  const port = await freePort();
  const driver = spawn('WebKitWebDriver', [`--port=${port}`], {
    env: { ...process.env, HOME: home, DISPLAY: display, XDG_DOWNLOAD_DIR: downloads, LOCPATH: locales, LANG: `${language}.UTF-8`, LANGUAGE: '', LC_ALL: '' },
    stdio: ['ignore', 'ignore', 'pipe'],
  });
  let log = '';
  driver.stderr.on('data', (data) => {
    log = (log + data).slice(-4000);
  });
  const base = `http://127.0.0.1:${port}`;
  // Each call bounded, its connection dropped when it is not answered in time.
  async function send(method, where, body) {
    let answer;
    let response;
    try {
      response = await fetch(base + where, {
        method, headers: { 'content-type': 'application/json' }, body: body === undefined ? undefined : JSON.stringify(body),
        signal: AbortSignal.timeout(callTimeout),
      });
      answer = await response.json();
    } catch (error) {
      if (error.name !== 'TimeoutError') throw error;
      throw new Error(`WebDriver ${method} ${where}: no answer within ${callTimeout} ms`);
    }
    if (!response.ok) throw new Error(`WebDriver ${method} ${where}: ${answer.value?.error} ${answer.value?.message}`);
    return answer.value;
  }
  await waitUntil(() => fetch(base + '/status').then((r) => r.ok), { timeout: 10000, message: `WebKitWebDriver: ${log}` });
  const { sessionId } = await send('POST', '/session', {
    capabilities: {
      alwaysMatch: {
        'webkitgtk:browserOptions': { binary: process.env.QJBMP_WEBKIT, args: ['--automation'] },
        unhandledPromptBehavior: 'accept',
        // The driver's own bounds below the page's call's, so that it answers with its error first.
        timeouts: { script: callTimeout / 2, pageLoad: callTimeout / 2, implicit: 0 },
      },
    },
  });
  const session = `/session/${sessionId}`;
  const homeWindow = await send('GET', `${session}/window`);
  let current = homeWindow;
  return {
    downloads: watchedFolder(downloads),
    // A call in the window (switched to it first).
    async in(window, method, where, body) {
      if (current !== window) {
        await send('POST', `${session}/window`, { handle: window });
        current = window;
      }
      return send(method, session + where, body);
    },
    async newWindow() {
      const { handle } = await send('POST', `${session}/window/new`, { type: 'window' });
      return handle;
    },
    // A window closed, and the session's first (blank) window the current one, as WebDriver
    // needs one to open the next.
    async closeWindow(window) {
      await this.in(window, 'DELETE', '/window');
      await send('POST', `${session}/window`, { handle: homeWindow });
      current = homeWindow;
    },
    async close() {
      try {
        await send('DELETE', session);
      } finally {
        driver.kill();
        fs.rmSync(home, { recursive: true, force: true });
      }
    },
    kill: () => driver.kill(),
  };
}

// The page's server for one context: the page on a port of its own.
function serve(pageFile) {
  const bytes = fs.readFileSync(pageFile, 'latin1');
  const at = bytes.indexOf('<head>') + '<head>'.length;
  const page = Buffer.from(bytes.slice(0, at) + watcher + bytes.slice(at), 'latin1');
  const strays = [];
  const server = http.createServer((request, response) => {
    if (request.url === '/qjbmp.html') {
      response.writeHead(200, { 'content-type': 'text/html; charset=utf-8', 'cache-control': 'no-store' });
      response.end(page);
    } else {
      strays.push(`request ${request.url}`);
      response.writeHead(404);
      response.end();
    }
  });
  return new Promise((resolve) => server.listen(0, '127.0.0.1', () => resolve({ server, strays, url: `http://127.0.0.1:${server.address().port}/qjbmp.html` })));
}

export async function launch({ pageFile }) {
  const x = await startX();
  const drivers = new Map();
  const started = [];
  const kill = () => {
    for (const driver of started) driver.kill();
    x.server.kill();
  };
  process.on('exit', kill);
  return {
    name: 'webkit',
    async newContext({ locale }) {
      if (!drivers.has(locale)) {
        drivers.set(locale, startDriver(x.display, locale).then((driver) => {
          started.push(driver);
          return driver;
        }));
      }
      const driver = await drivers.get(locale);
      const site = await serve(pageFile);
      const pages = new Set();
      return {
        pageUrl: site.url,
        async newPage({ problems } = {}) {
          const page = wrap(driver, await driver.newWindow(), site, problems);
          pages.add(page);
          page.closed = () => pages.delete(page);
          return page;
        },
        async close() {
          try {
            for (const page of [...pages]) await page.close();
          } finally {
            await new Promise((resolve) => site.server.close(resolve));
          }
        },
      };
    },
    async close() {
      try {
        for (const driver of drivers.values()) await (await driver).close();
      } finally {
        kill();
        process.off('exit', kill);
      }
    },
  };
}

function wrap(driver, window, site, problems) {
  const send = (method, where, body) => driver.in(window, method, where, body);
  const refs = (handles) => handles.map((id) => ({ [elementKey]: id }));
  const ids = (value) => value.map((ref) => ref[elementKey]);
  // fn(arg, ...elements) in the page, awaited there.
  async function call(fn, arg, handles = []) {
    const answer = await send('POST', '/execute/async', {
      script: `const done = arguments[arguments.length - 1];
        const args = Array.prototype.slice.call(arguments, 0, -1);
        Promise.resolve().then(() => (${fn}).apply(null, args)).then((value) => done({ value: value === undefined ? null : value }),
          (error) => done({ error: String(error && error.stack || error) }));`,
      args: [arg === undefined ? null : arg, ...refs(handles)],
    });
    if (answer.error) throw new Error(answer.error);
    return answer.value;
  }
  // What the page raised and asked for, kept by the test's list of problems.
  let loaded = false;  // the window holds the page (it first holds nothing)
  async function collect() {
    if (!problems || !loaded) return;
    const found = await call(() => {
      const own = location.href;
      const fetched = performance.getEntriesByType('resource').map((entry) => entry.name)
        .filter((name) => name !== own && !/^(blob|data):/.test(name)).map((name) => `request ${name}`);
      const raised = window.__qjbmpProblems || ['the watch on the page is not running'];
      const seen = [...raised, ...fetched];
      raised.length = 0;
      performance.clearResourceTimings();
      return seen;
    }).catch(() => []);
    problems.push(...found, ...site.strays.splice(0));
  }
  let open = true;
  const page = {
    async goto(url) {
      await collect();
      await send('POST', '/url', { url });
      loaded = true;
    },
    async reload() {
      await collect();
      await send('POST', '/refresh', {});
    },
    call,
    elements: async (fn, arg, handles) => ids(await call(fn, arg, handles)),
    async findRole(role, name) {
      const found = ids(await call(candidates, [roleElements[role] || null, role, name === undefined ? null : name]));
      const named = [];
      for (const id of found) {
        if (name !== undefined && await send('GET', `/element/${id}/computedlabel`).catch(() => null) !== name) continue;
        if (await send('GET', `/element/${id}/computedrole`).catch(() => null) !== role) continue;
        named.push(id);
      }
      return named;
    },
    mouseMove: (x, y) => pointer([{ type: 'pointerMove', x: Math.round(x), y: Math.round(y), origin: 'viewport', duration: 0 }]),
    mouseDown: (button) => pointer([{ type: 'pointerDown', button: buttons[button] }]),
    mouseUp: (button) => pointer([{ type: 'pointerUp', button: buttons[button] }]),
    mouseClick: (x, y, button) => pointer([{ type: 'pointerMove', x: Math.round(x), y: Math.round(y), origin: 'viewport', duration: 0 },
      { type: 'pointerDown', button: buttons[button] }, { type: 'pointerUp', button: buttons[button] }]),
    keyDown: (name) => keys([[name, 'down']]),
    keyUp: (name) => keys([[name, 'up']]),
    keys: (sequence) => keys(sequence),
    setInputFiles: (id, paths) => send('POST', `/element/${id}/value`, { text: paths.join('\n') }),
    download: (action) => driver.downloads.take(action),
    noDownload: (action) => driver.downloads.none(action),
    // The window made as large as the page's viewport should be (its toolbar and frame added).
    async setViewport(width, height) {
      await send('POST', '/window/rect', { width, height });
      const [innerWidth, innerHeight] = await call(() => [window.innerWidth, window.innerHeight]);
      if (innerWidth !== width || innerHeight !== height) {
        const rect = await send('GET', '/window/rect');
        await send('POST', '/window/rect', { width: rect.width + width - innerWidth, height: rect.height + height - innerHeight });
      }
    },
    screenshot: async () => Buffer.from(await send('GET', '/screenshot'), 'base64'),
    async leave() {
      await this.close();
      return null;
    },
    async close() {
      if (!open) return;
      await collect();
      open = false;
      await driver.closeWindow(window);
      page.closed?.();
    },
    collectProblems: collect,
  };
  function pointer(actions) {
    return send('POST', '/actions', { actions: [{ type: 'pointer', id: 'mouse', parameters: { pointerType: 'mouse' }, actions }] });
  }
  function keys(sequence) {
    return send('POST', '/actions', { actions: [{ type: 'key', id: 'keyboard', actions: sequence.map(([name, way]) => ({ type: way === 'down' ? 'keyDown' : 'keyUp', value: key(name) })) }] });
  }
  return page;
}
