// Debian's firefox-esr (QJBMP_FIREFOX) through puppeteer-core over WebDriver BiDi, the page
// opened from its file. A browser of its own for each language (its preference), contexts of
// their own in it; downloads go to a folder of the browser's own, as its preferences say
// (puppeteer's own download folder is not used there). engine.mjs says what an adapter gives.
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import puppeteer from 'puppeteer-core';
import { watchedFolder } from './downloads.mjs';
import { candidates, roleElements } from './roles.mjs';
import { watch } from './watch.mjs';

export const can = { seeLeavePrompt: true, setLanguage: true, otherButtons: true, emulateMedia: false };

async function start(locale) {
  const folder = fs.mkdtempSync(path.join(os.tmpdir(), 'qjbmp-web-firefox-'));
  const browser = await puppeteer.launch({
    browser: 'firefox',
    executablePath: process.env.QJBMP_FIREFOX,
    headless: true,
    extraPrefsFirefox: {
      'browser.download.dir': folder,
      'browser.download.folderList': 2,
      'browser.download.useDownloadDir': true,
      'intl.accept_languages': locale,
    },
  });
  return { browser, folder, downloads: watchedFolder(folder) };
}

export async function launch({ pageFile }) {
  const pageUrl = 'file://' + pageFile;
  const browsers = new Map();
  return {
    name: 'firefox',
    pageUrl,
    async newContext({ locale }) {
      if (!browsers.has(locale)) browsers.set(locale, start(locale));
      const { browser, downloads } = await browsers.get(locale);
      const context = await browser.createBrowserContext();
      return {
        async newPage({ language, problems } = {}) {
          return wrap(await context.newPage(), pageUrl, downloads, { language, problems });
        },
        close: () => context.close(),
      };
    },
    async close() {
      for (const started of browsers.values()) {
        const { browser, folder } = await started;
        await browser.close();
        fs.rmSync(folder, { recursive: true, force: true });
      }
    },
  };
}

// Puppeteer's name of the key called Space.
const keyName = (key) => (key === 'Space' ? ' ' : key);

async function wrap(page, pageUrl, downloads, { language, problems }) {
  if (language) await page.evaluateOnNewDocument((name) => Object.defineProperty(navigator, 'language', { get: () => name }), language);
  const prompts = watch(page, pageUrl, problems, 'warn');
  return {
    goto: (url) => page.goto(url),
    reload: () => page.reload(),
    call: (fn, arg, handles) => page.evaluate(fn, arg, ...handles),
    async elements(fn, arg, handles) {
      const list = await page.evaluateHandle(fn, arg, ...handles);
      const found = [];
      for (const property of (await list.getProperties()).values()) {
        const element = property.asElement();
        if (element) found.push(element);
      }
      return found;
    },
    // The accessibility tree's nodes by WebDriver BiDi's own look-up, through the element
    // handle's queryAXTree (which puppeteer's ::-p-aria selectors use too, at four times the
    // cost), from each element that may be one (a look-up from the root costs twice as much).
    async findRole(role, name) {
      const list = await page.evaluateHandle(candidates, [roleElements[role] || null, role, name === undefined ? null : name]);
      const found = [];
      for (const property of (await list.getProperties()).values()) {
        const element = property.asElement();
        if (!element) continue;
        for await (const node of element.queryAXTree(name, role)) {
          if (await page.evaluate((a, b) => a === b, node, element)) found.push(element);
        }
      }
      return found;
    },
    mouseMove: (x, y) => page.mouse.move(x, y),
    mouseDown: (button) => page.mouse.down({ button }),
    mouseUp: (button) => page.mouse.up({ button }),
    keyDown: (key) => page.keyboard.down(keyName(key)),
    keyUp: (key) => page.keyboard.up(keyName(key)),
    // A key pressed and let go at once is one press.
    async keys(sequence) {
      for (let i = 0; i < sequence.length; i++) {
        const [key, way] = sequence[i];
        if (way === 'down' && sequence[i + 1]?.[0] === key && sequence[i + 1][1] === 'up') {
          await page.keyboard.press(keyName(key));
          i++;
        } else if (way === 'down') {
          await page.keyboard.down(keyName(key));
        } else {
          await page.keyboard.up(keyName(key));
        }
      }
    },
    mouseClick: (x, y, button) => page.mouse.click(x, y, { button }),
    setInputFiles: (handle, paths) => handle.uploadFile(...paths),
    download: (action) => downloads.take(action),
    noDownload: (action) => downloads.none(action),
    setViewport: (width, height) => page.setViewport({ width, height }),
    screenshot: async () => Buffer.from(await page.screenshot()),
    async leave() {
      prompts.asked = 0;
      const closed = new Promise((resolve) => page.once('close', resolve));
      await page.close({ runBeforeUnload: true });
      await closed;
      return prompts.asked;
    },
    close: () => page.close(),
  };
}
