// Debian's chromium (QJBMP_CHROMIUM) through playwright-core, the page opened from its file.
// engine.mjs says what an adapter gives.
import fs from 'node:fs';
import { chromium } from 'playwright-core';
import { watch } from './watch.mjs';

export const can = { seeLeavePrompt: true, setLanguage: true, otherButtons: true, emulateMedia: true };

// fn(arg, ...elements) as playwright calls a function: with one argument.
function spread(fn) {
  return new Function('all', `return (${fn})(all.arg, ...all.elements);`);
}

export async function launch({ pageFile }) {
  const pageUrl = 'file://' + pageFile;
  const browser = await chromium.launch({ executablePath: process.env.QJBMP_CHROMIUM, args: ['--no-sandbox'] });
  return {
    name: 'chromium',
    pageUrl,
    async newContext({ locale }) {
      const context = await browser.newContext({ acceptDownloads: true, locale });
      return {
        async newPage({ language, problems } = {}) {
          const page = await context.newPage();
          return wrap(page, pageUrl, { language, problems });
        },
        close: () => context.close(),
      };
    },
    close: () => browser.close(),
  };
}

async function wrap(page, pageUrl, { language, problems }) {
  if (language) await page.addInitScript((name) => Object.defineProperty(navigator, 'language', { get: () => name }), language);
  const prompts = watch(page, pageUrl, problems, 'warning');
  return {
    goto: (url) => page.goto(url),
    reload: () => page.reload(),
    call: (fn, arg, handles) => page.evaluate(spread(fn), { arg, elements: handles }),
    async elements(fn, arg, handles) {
      const list = await page.evaluateHandle(spread(fn), { arg, elements: handles });
      const found = [];
      for (const property of (await list.getProperties()).values()) {
        const element = property.asElement();
        if (element) found.push(element);
      }
      return found;
    },
    findRole: (role, name) => page.getByRole(role, name === undefined ? {} : { name, exact: true }).elementHandles(),
    mouseMove: (x, y) => page.mouse.move(x, y),
    mouseDown: (button) => page.mouse.down({ button }),
    mouseUp: (button) => page.mouse.up({ button }),
    keyDown: (key) => page.keyboard.down(key),
    keyUp: (key) => page.keyboard.up(key),
    setInputFiles: (handle, paths) => handle.setInputFiles(paths),
    async download(action) {
      const [file] = await Promise.all([page.waitForEvent('download'), action()]);
      return { name: file.suggestedFilename(), bytes: fs.readFileSync(await file.path()) };
    },
    async noDownload(action) {
      let downloads = 0;
      const count = () => downloads++;
      page.on('download', count);
      await action();
      await page.waitForTimeout(300);
      page.off('download', count);
      if (downloads) throw new Error(`${downloads} downloads`);
    },
    setViewport: (width, height) => page.setViewportSize({ width, height }),
    emulateMedia: (features) => page.emulateMedia(features),
    screenshot: () => page.screenshot(),
    async leave() {
      prompts.asked = 0;
      await page.close({ runBeforeUnload: true });
      await page.waitForEvent('close');
      return prompts.asked;
    },
    close: () => page.close(),
  };
}
