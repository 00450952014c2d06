// The page in a browser engine (QJBMP_ENGINE: chromium, firefox or webkit; chromium when unset)
// behind one interface: locators, keyboard, mouse, files, downloads. engine.mjs puts it to the
// page's tests, and says how to write one; the benchmark uses it as it is.
//
// An adapter (chromium.mjs, firefox.mjs, webkit.mjs) exports can, what a test can do there
// (seeLeavePrompt: leave() tells whether the page asked; setLanguage: newPage({ language });
// otherButtons: the middle and the right mouse button; emulateMedia: raw.emulateMedia(features)),
// and launch(), which gives
//   { name, pageUrl, newContext({ locale }) -> context, close() };
//   context: { newPage({ language, problems }) -> raw page, close(), and its own pageUrl if it has one }
//   raw page: goto(url), reload(), call(fn, arg, handles) -> fn(arg, ...elements)'s value,
//     elements(fn, arg, handles) -> [handle] of the elements that call gives, findRole(role, name) -> [handle]
//     (the visible ones of the role, of the name if one is given), mouseMove(x, y),
//     mouseDown(button), mouseUp(button), keyDown(key), keyUp(key), setInputFiles(handle, paths),
//     download(action) -> { name, bytes }, noDownload(action), setViewport(width, height),
//     screenshot() -> PNG bytes, leave() -> prompts seen (or null), close()
//   and, where the engine does them in one go, mouseClick(x, y, button) and keys([[key, 'down' or 'up'], ...]).
// and this file builds the rest over those.
import assert from 'node:assert/strict';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { boundedCalls, waitUntil } from './wait.mjs';

export { waitUntil };

export const engineName = process.env.QJBMP_ENGINE || 'chromium';
export const pageFile = path.resolve(process.env.QJBMP_PAGE);

const adapter = await import(`./${engineName}.mjs`);
let launched = null;

// The engine, started on first use.
export const engine = {
  name: engineName,
  get can() {
    return adapter.can;
  },
  async browser() {
    if (!launched) {
      // Every call into the engine bounded (wait.mjs), from its launch on.
      launched = boundedCalls({ launch: () => adapter.launch({ pageFile }) }, engineName).launch().then((browser) => boundedCalls(browser, engineName));
    }
    return launched;
  },
  async close() {
    if (launched) await (await launched).close();
    launched = null;
    if (chosenFolder) fs.rmSync(chosenFolder, { recursive: true, force: true });
    chosenFolder = null;
  },
};

// One folder for the files a test chooses, removed with the engine.
let chosenFolder = null;
let fileCount = 0;
// Paths of the files to choose: a path as it is, { name, buffer } written to a folder of its
// own under that name.
function filePaths(files) {
  return [files].flat().map((file) => {
    if (typeof file === 'string') return path.resolve(file);
    chosenFolder ??= fs.mkdtempSync(path.join(os.tmpdir(), 'qjbmp-web-files-'));
    const dir = path.join(chosenFolder, String(fileCount++));
    fs.mkdirSync(dir);
    const at = path.join(dir, file.name);
    fs.writeFileSync(at, file.buffer);
    return at;
  });
}

// In the page: what an element looks like to a user. Passed to the page as source.
const inPage = `
  const normal = (text) => (text || '').replace(/\\s+/g, ' ').trim();
  const visible = (element) => {
    if (!element.isConnected) return false;
    if (element.checkVisibility && !element.checkVisibility({ visibilityProperty: true })) return false;
    const box = element.getBoundingClientRect();
    return box.width > 0 && box.height > 0 && getComputedStyle(element).visibility !== 'hidden';
  };
`;

function pageFunction(body) {
  return new Function('arg', `${inPage}\n${body}`);
}

const byLabelFunction = pageFunction(`
  const [text, exact] = arg;
  const match = (label) => exact ? normal(label) === text : normal(label).toLowerCase().includes(text.toLowerCase());
  const found = new Set();
  // A label's own text, without that of a control inside it (a list's options) or of what is
  // hidden from screen readers (an icon).
  const ownText = (label) => {
    const copy = label.cloneNode(true);
    for (const control of copy.querySelectorAll('select, textarea, button, [aria-hidden="true"]')) control.remove();
    return copy.textContent;
  };
  for (const label of document.querySelectorAll('label')) if (label.control && match(ownText(label))) found.add(label.control);
  for (const element of document.querySelectorAll('[aria-label]')) if (match(element.getAttribute('aria-label'))) found.add(element);
  for (const element of document.querySelectorAll('[aria-labelledby]')) {
    const label = element.getAttribute('aria-labelledby').split(/\\s+/).map((id) => document.getElementById(id)?.textContent || '').join(' ');
    if (match(label)) found.add(element);
  }
  return [...document.querySelectorAll('*')].filter((element) => found.has(element));
`);

const byTextFunction = pageFunction(`
  const [text, exact] = arg;
  const match = (element) => exact ? normal(element.textContent) === text : normal(element.textContent).toLowerCase().includes(text.toLowerCase());
  return [...document.body.querySelectorAll('*')].filter((element) => !['SCRIPT', 'STYLE'].includes(element.tagName) &&
    match(element) && ![...element.children].some(match));
`);

const cssFunction = pageFunction('return [...document.querySelectorAll(arg)];');

// What an element is in the page, to wait on and to point at.
const stateFunction = pageFunction(`
  const element = arg;
  return { visible: visible(element), enabled: !element.disabled, checked: !!element.checked, tag: element.tagName,
    type: element.type || '' };
`);

const pointFunction = pageFunction(`
  const element = arg;
  if (!visible(element) || element.disabled) return { visible: visible(element), enabled: !element.disabled };
  element.scrollIntoView({ block: 'center', inline: 'center' });
  const box = element.getBoundingClientRect();
  const x = box.left + box.width / 2;
  const y = box.top + box.height / 2;
  const hit = document.elementFromPoint(x, y);
  return { x, y, visible: true, enabled: true, hit: !!hit && (hit === element || element.contains(hit) || (element.labels && [...element.labels].some((l) => l.contains(hit)))) };
`);

class Locator {
  constructor(page, find, describe, filters = [], index = null) {
    Object.assign(this, { page, find, describe, filters, index });
  }

  nth(index) {
    return new Locator(this.page, this.find, `${this.describe} #${index}`, this.filters, index);
  }

  // Only the elements whose text holds hasText.
  filter({ hasText }) {
    return new Locator(this.page, this.find, `${this.describe} with text ${JSON.stringify(hasText)}`, [...this.filters, hasText], this.index);
  }

  async all() {
    let handles = await this.find();
    for (const text of this.filters) {
      const keep = [];
      for (const handle of handles) if (await this.page.evaluateOn(handle, (e, t) => e.textContent.includes(t), text)) keep.push(handle);
      handles = keep;
    }
    if (this.index !== null) handles = handles.slice(this.index, this.index + 1);
    return handles;
  }

  async count() {
    return (await this.all()).length;
  }

  // The one element, once it is there (and visible, unless attached is enough).
  async handle({ timeout = 5000, state = 'visible' } = {}) {
    return waitUntil(async () => {
      const handles = await this.all();
      if (handles.length > 1) throw new Error(`${this.describe} finds ${handles.length} elements`);
      if (handles.length === 0) return null;
      if (state === 'visible' && !(await this.page.evaluateOn(handles[0], stateFunction)).visible) return null;
      return handles[0];
    }, { timeout, message: this.describe });
  }

  async waitFor({ timeout = 5000, state = 'visible' } = {}) {
    if (state === 'hidden') {
      await waitUntil(async () => !(await this.isVisible()), { timeout, message: `${this.describe} hidden` });
    } else {
      await this.handle({ timeout, state });
    }
  }

  async isVisible() {
    const handles = await this.all();
    if (handles.length > 1) throw new Error(`${this.describe} finds ${handles.length} elements`);
    return handles.length === 1 && (await this.page.evaluateOn(handles[0], stateFunction)).visible;
  }

  // A click of the mouse in the middle of the element, once it is visible, enabled and not
  // covered by another.
  async click({ button = 'left', timeout = 5000 } = {}) {
    const point = await waitUntil(async () => {
      const handles = await this.all();
      if (handles.length > 1) throw new Error(`${this.describe} finds ${handles.length} elements`);
      if (handles.length === 0) return null;
      const at = await this.page.evaluateOn(handles[0], pointFunction);
      return at.visible && at.enabled && at.hit ? at : null;
    }, { timeout, message: `${this.describe} to be clickable` });
    await this.page.mouse.click(point.x, point.y, { button });
  }

  async check() {
    const handle = await this.handle({ state: 'attached' });
    if ((await this.page.evaluateOn(handle, stateFunction)).checked) return;
    // A control drawn by its label is clicked there.
    const visible = (await this.page.evaluateOn(handle, stateFunction)).visible;
    if (visible) await this.click();
    else await new Locator(this.page, async () => this.page.elements((arg, input) => [input.labels[0]], null, [handle]), `the label of ${this.describe}`).click();
    assert.ok((await this.page.evaluateOn(handle, stateFunction)).checked, `${this.describe} checked`);
  }

  async focus() {
    await this.page.evaluateOn(await this.handle(), (element) => element.focus());
  }

  // Text typed into a text field (what was there selected and typed over); a value set, as a
  // picker sets it, into a colour, date or range field.
  async fill(value) {
    const handle = await this.handle();
    const typed = await this.page.evaluateOn(handle, (element, text) => {
      if (['text', 'search', 'number', 'tel', 'url', 'email', 'password'].includes(element.type) || element.tagName === 'TEXTAREA') {
        element.focus();
        element.select();
        return true;
      }
      element.value = text;
      element.dispatchEvent(new Event('input', { bubbles: true }));
      element.dispatchEvent(new Event('change', { bubbles: true }));
      return false;
    }, value);
    if (typed) {
      if (value === '') await this.page.keyboard.press('Backspace');
      else await this.page.keyboard.type(value);
      assert.equal(await this.page.evaluateOn(handle, (element) => element.value), value, `${this.describe} filled`);
    }
  }

  async selectOption(value) {
    await this.page.evaluateOn(await this.handle(), (element, v) => {
      element.value = v;
      element.dispatchEvent(new Event('input', { bubbles: true }));
      element.dispatchEvent(new Event('change', { bubbles: true }));
    }, value);
  }

  async setInputFiles(files) {
    await this.page.raw.setInputFiles(await this.handle({ state: 'attached' }), filePaths(files));
  }

  async textContent() {
    return this.page.evaluateOn(await this.handle({ state: 'attached' }), (element) => element.textContent);
  }

  async getAttribute(name) {
    return this.page.evaluateOn(await this.handle({ state: 'attached' }), (element, n) => element.getAttribute(n), name);
  }

  // Where the element is in the window, scrolled into it first if it was not.
  async boundingBox() {
    return this.page.evaluateOn(await this.handle(), (element) => {
      element.scrollIntoView({ block: 'nearest', inline: 'nearest' });
      const box = element.getBoundingClientRect();
      return { x: box.left, y: box.top, width: box.width, height: box.height };
    });
  }

  // fn(element, arg) in the page, on the one element; evaluateAll: fn(elements, arg), on all.
  async evaluate(fn, arg) {
    return this.page.evaluateOn(await this.handle({ state: 'attached' }), fn, arg);
  }

  async evaluateAll(fn, arg) {
    return this.page.evaluateOnAll(await this.all(), fn, arg);
  }
}

// The keys held down for key combinations: Control+Shift+z.
class Keyboard {
  constructor(raw) {
    this.raw = raw;
  }

  async press(combination) {
    const keys = combination === '+' ? ['+'] : combination.split('+');
    if (this.raw.keys) return this.raw.keys(keys.map((key) => [key, 'down']).concat(keys.reverse().map((key) => [key, 'up'])));
    for (const key of keys) await this.raw.keyDown(key);
    for (const key of keys.reverse()) await this.raw.keyUp(key);
  }

  async type(text) {
    if (this.raw.keys) return this.raw.keys([...text].flatMap((c) => [[c === ' ' ? 'Space' : c, 'down'], [c === ' ' ? 'Space' : c, 'up']]));
    for (const character of text) await this.press(character === ' ' ? 'Space' : character);
  }
}

class Mouse {
  constructor(raw) {
    this.raw = raw;
    this.x = 0;
    this.y = 0;
  }

  // To x, y in steps moves (on the way, as a quick hand moves).
  async move(x, y, { steps = 1 } = {}) {
    const [fromX, fromY] = [this.x, this.y];
    for (let i = 1; i <= steps; i++) await this.raw.mouseMove(fromX + (x - fromX) * i / steps, fromY + (y - fromY) * i / steps);
    [this.x, this.y] = [x, y];
  }

  async down({ button = 'left' } = {}) {
    await this.raw.mouseDown(button);
  }

  async up({ button = 'left' } = {}) {
    await this.raw.mouseUp(button);
  }

  async click(x, y, { button = 'left' } = {}) {
    if (this.raw.mouseClick) {
      [this.x, this.y] = [x, y];
      return this.raw.mouseClick(x, y, button);
    }
    await this.move(x, y);
    await this.down({ button });
    await this.up({ button });
  }
}

// A page of the engine, with the locators and input above. raw is the adapter's page.
export class Page {
  constructor(raw, url) {
    this.raw = raw;
    this.url = url;
    this.keyboard = new Keyboard(raw);
    this.mouse = new Mouse(raw);
  }

  // The page, once it shows its texts, all of which come from its module.
  async goto() {
    await this.raw.goto(this.url);
    await this.ready();
  }

  async reload() {
    await this.raw.reload();
    await this.ready();
  }

  async ready() {
    await this.waitForFunction(() => document.getElementById('usage').textContent !== '');
  }

  // fn(arg) in the page (it may be async, and what it gives must be JSON's).
  evaluate(fn, arg) {
    return this.raw.call(fn, arg, []);
  }

  // fn(element, arg) on one element, fn(elements, arg) on several.
  evaluateOn(handle, fn, arg) {
    return this.raw.call(new Function('arg', '...elements', `return (${fn})(elements[0], arg);`), arg, [handle]);
  }

  evaluateOnAll(handles, fn, arg) {
    return this.raw.call(new Function('arg', '...elements', `return (${fn})(elements, arg);`), arg, handles);
  }

  // The elements fn(arg, ...elements) gives (an array).
  elements(fn, arg, handles = []) {
    return this.raw.elements(fn, arg, handles);
  }

  async waitForFunction(fn, arg, { timeout = 5000 } = {}) {
    return waitUntil(() => this.evaluate(fn, arg), { timeout, message: String(fn) });
  }

  // Elements by their role and accessible name (exact); with no name, every one of the role.
  byRole(role, name) {
    return new Locator(this, () => this.raw.findRole(role, name), `role ${role}${name === undefined ? '' : ` named ${JSON.stringify(name)}`}`);
  }

  byLabel(text, { exact = true } = {}) {
    return new Locator(this, () => this.elements(byLabelFunction, [text, exact]), `labelled ${JSON.stringify(text)}`);
  }

  byText(text, { exact = true } = {}) {
    return new Locator(this, () => this.elements(byTextFunction, [text, exact]), `text ${JSON.stringify(text)}`);
  }

  $(selector) {
    return new Locator(this, () => this.elements(cssFunction, selector), selector);
  }

  async setInputFiles(selector, files) {
    await this.$(selector).setInputFiles(files);
  }

  // What the action downloads: its file name and bytes.
  download(action) {
    return this.raw.download(action);
  }

  // Fails when the action downloads anything.
  noDownload(action) {
    return this.raw.noDownload(action);
  }

  setViewportSize({ width, height }) {
    return this.raw.setViewport(width, height);
  }

  // The page shown as for a user's settings: { colorScheme: 'dark', forcedColors: 'active' }
  // (engine.can.emulateMedia).
  emulateMedia(features) {
    return this.raw.emulateMedia(features);
  }

  screenshot() {
    return this.raw.screenshot();
  }

  // Closes the page as a user leaves it, accepting any question; tells how many times the
  // page asked first (null where the engine cannot tell: engine.can.seeLeavePrompt).
  leave() {
    return this.raw.leave();
  }

  close() {
    return this.raw.close();
  }
}

// A context of its own: its pages share their storage, which no other context sees.
// newPage({ language }): navigator.language set so for the page (engine.can.setLanguage).
export async function browserContext({ locale = 'en-GB' } = {}) {
  const browser = await engine.browser();
  const context = boundedCalls(await browser.newContext({ locale }), `${engineName} context`);
  return {
    async newPage({ language, problems, open = true } = {}) {
      const raw = boundedCalls(await context.newPage({ language, problems }), `${engineName} page`);
      const page = new Page(raw, context.pageUrl || browser.pageUrl);
      if (open) await page.goto();
      return page;
    },
    close: () => context.close(),
  };
}
