// What the page's tests use to work the page in every browser engine they run in (QJBMP_ENGINE:
// chromium, firefox or webkit; chromium when unset), so that each test is written once: the
// interface of browser.mjs, with pages watched and closed after each test.
//
// Writing a test against it:
//   import { engine, openPage, newContext } from './engines/engine.mjs';
//   test('...', async (t) => {
//     const page = await openPage(t);                      // watched: a request or an error fails t
//     await page.setInputFiles('#open', { name: 'QJbmp.dat', buffer });
//     await page.byRole('button', 'qjbmp2.bmp').click();   // a role and an accessible name, exact
//     await page.byLabel('Fill').check();                  // a form control by its label
//     await page.$('#pixels').boundingBox();               // a CSS selector
//     await page.mouse.move(x, y); await page.mouse.down(); await page.mouse.up();
//     await page.keyboard.press('Control+z');
//     const { name, bytes } = await page.download(() => page.byRole('button', 'Download QJbmp.dat').click());
//     if (engine.can.seeLeavePrompt) assert.equal(await page.leave(), 1);
//     else t.diagnostic(`${engine.name}: ...why the step is left out...`);
//   });
// Locators (page.byRole, byLabel, byText, $) are lazy, as playwright's are: they find their
// element when used, waiting up to `timeout` ms (5000) for it to be there and visible, and a
// locator that finds more than one element is an error unless nth(i) chose one. What a test
// cannot do in an engine is told by engine.can (browser.mjs lists it); a step left out there
// says so in the test. WebKit's window is no narrower than 447 pixels.
import assert from 'node:assert/strict';
import { after } from 'node:test';
import { browserContext, engine } from './browser.mjs';

export { engine };
export { waitUntil } from './wait.mjs';

// Registered here, as the test file imports this, so that it runs after all of the file's tests.
after(() => engine.close());

// A context of its own: its pages share their storage, which no other context sees; closed
// after the test t. newPage({ language }): navigator.language set so (engine.can.setLanguage).
export async function newContext(t, { locale } = {}) {
  const context = await browserContext({ locale });
  t?.after(() => context.close());
  return context;
}

// A page in a context of its own, watched: any request but the page's own file, any error or
// warning, fails the test.
export async function openPage(t, { locale } = {}) {
  const problems = [];
  const context = await browserContext({ locale });
  const page = await context.newPage({ problems });
  t.after(async () => {
    await page.raw.collectProblems?.();
    await context.close();
    assert.deepEqual(problems, [], 'the page made no request and raised no error');
  });
  return page;
}
