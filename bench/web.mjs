// Benchmark of the web page, not a test: its size, and in a browser engine the time from a
// 33-record data file chosen to every picture drawn, from a 128x128 PNG chosen to its record
// added, and from a pixel painted, a pencil stroke carried on to the next pixel, an area filled
// or the picture flipped (the 33 records open, one in the editor) to the editor's canvas and the
// record's picture drawn again (the median of RUNS runs each). Run by bench/run.sh, or:
//   QJBMP_ENGINE=ENGINE node bench/web.mjs PAGE [RUNS]
// with the engine (chromium, firefox or webkit; chromium when unset) driven by the page tests'
// adapter (tests/web/engines/, npm ci in tests/web), its browser set as there (QJBMP_CHROMIUM,
// QJBMP_FIREFOX, QJBMP_WEBKIT).
/* global undoHistory, historyMost -- the page's script's own, read by a function run in the page */
import fs from 'node:fs';
import path from 'node:path';
import { png as makePng } from '../tests/web/png.mjs';

const [pageFile, runsText = '50'] = process.argv.slice(2);
const runs = Number(runsText);
const engineName = process.env.QJBMP_ENGINE || 'chromium';
const here = path.dirname(new URL(import.meta.url).pathname);
const adapter = await import(path.join(here, '..', 'tests', 'web', 'engines', `${engineName}.mjs`));

// The data file: the example's five pictures over and over, under the numbers 1 to 33.
const example = fs.readFileSync(path.join(here, '..', 'example', 'QJbmp.dat'), 'latin1').split('\n').filter((l) => l);
const data = Array.from({ length: 33 }, (_, i) => `${i + 1} ${example[i % example.length].split(' ')[1]}\n`).join('');

// A 128x128 PNG: an 8x enlargement of a picture of 16 colours.
const png = makePng(128, (x, y) => {
  const k = ((x >> 3) + (y >> 3) * 3) % 16;
  return [k * 16, 255 - k * 16, (k * 37) % 256];
});

const browser = await adapter.launch({ pageFile: path.resolve(pageFile) });
const context = await browser.newContext({ locale: 'en-GB' });
const page = await context.newPage({});
await page.goto(context.pageUrl || browser.pageUrl);  // a context may serve the page itself
for (let tries = 0; !(await page.call(() => document.getElementById('usage').textContent !== '', null, [])); tries++) {
  if (tries > 500) throw new Error('the page did not set up its module');
  await new Promise((resolve) => setTimeout(resolve, 20));  // the module set up
}

// Chooses the file for the input, as the file chooser does, and times it from the change to
// the list holding count records, every one drawn.
const times = await page.call(async ({ data, png, runs }) => {
  window.confirm = () => true;  // each data file opened over the picture added before it
  function choose(input, name, bytes, count) {
    return new Promise((resolve) => {
      const list = document.getElementById('records');
      const transfer = new DataTransfer();
      transfer.items.add(new File([bytes], name));
      const start = performance.now();
      const observer = new MutationObserver(() => {
        if (list.children.length === count) {
          observer.disconnect();
          resolve(performance.now() - start);
        }
      });
      observer.observe(list, { childList: true });
      input.files = transfer.files;
      input.dispatchEvent(new Event('change'));
    });
  }
  const open = document.getElementById('open');
  const add = document.getElementById('add');
  const picture = Uint8Array.from(atob(png), (c) => c.charCodeAt(0));
  const result = { open: [], add: [] };
  for (let run = 0; run < runs; run++) {
    result.open.push(await choose(open, 'QJbmp.dat', data, 33));
    await choose(open, 'one.dat', '1 ' + data.split('\n')[0].split(' ')[1] + '\n', 1);
    result.add.push(await choose(add, 'picture.png', picture, 2));
  }
  // The edits: each handled, and everything it changes drawn, before the event returns.
  await choose(open, 'QJbmp.dat', data, 33);
  document.querySelector('#records [data-record="1"]').click();
  const pixels = document.getElementById('pixels');
  pixels.setPointerCapture = () => {};  // no real pointer to capture
  const timed = (action) => {
    const start = performance.now();
    action();
    return performance.now() - start;
  };
  const at = (x, y) => {
    const box = pixels.getBoundingClientRect();
    return { clientX: box.left + (x + 0.5) * box.width / 16, clientY: box.top + (y + 0.5) * box.height / 16, button: 0, pointerId: 1, bubbles: true };
  };
  const tool = (name) => { document.querySelector(`input[name="tool"][value="${name}"]`).checked = true; };
  const entry = (k) => document.querySelector(`#palette [data-entry="${k}"]`).click();
  Object.assign(result, { paint: [], stroke: [], fill: [], flip: [] });
  for (let run = 0; run < runs; run++) {
    tool('pencil');
    entry(run % 16);
    result.paint.push(timed(() => {
      pixels.dispatchEvent(new PointerEvent('pointerdown', at(run % 16, 3)));
      pixels.dispatchEvent(new PointerEvent('pointerup', at(run % 16, 3)));
    }));
    // A stroke along row 5, each move to the next pixel timed.
    pixels.dispatchEvent(new PointerEvent('pointerdown', at(0, 5)));
    for (let x = 1; x < 16; x++) result.stroke.push(timed(() => pixels.dispatchEvent(new PointerEvent('pointermove', at(x, 5)))));
    pixels.dispatchEvent(new PointerEvent('pointerup', at(15, 5)));
    tool('fill');
    entry((run + 5) % 16);
    result.fill.push(timed(() => {
      pixels.dispatchEvent(new PointerEvent('pointerdown', at(8, 8)));
      pixels.dispatchEvent(new PointerEvent('pointerup', at(8, 8)));
    }));
    result.flip.push(timed(() => document.querySelector('[data-turn="0"]').click()));
  }
  // Each paint, stroke, fill and flip a change of its own: the figures are of edits done.
  result.steps = undoHistory.length;
  result.stepsKept = historyMost;
  return result;
}, { data, png: png.toString('base64'), runs }, []);
await context.close();
await browser.close();
if (times.steps < Math.min(4 * runs, times.stepsKept)) throw new Error(`the edits made ${times.steps} changes, not ${4 * runs}`);

const median = (values) => {
  const sorted = [...values].sort((a, b) => a - b);
  return sorted.length % 2 ? sorted[(sorted.length - 1) / 2] : (sorted[sorted.length / 2 - 1] + sorted[sorted.length / 2]) / 2;
};
console.log(`| figure (${engineName}) | value | goal |`);
console.log(`|---|---|---|`);
console.log(`| qjbmp.html | ${fs.statSync(pageFile).size} bytes | at most 300 KB |`);
console.log(`| 33-record data file chosen to every picture drawn (median of ${runs}) | ${median(times.open).toFixed(2)} ms | at most 50 ms |`);
console.log(`| 128x128 PNG chosen to its record added (median of ${runs}) | ${median(times.add).toFixed(2)} ms | at most 20 ms |`);
for (const [what, key, count] of [['a pixel painted', 'paint', runs], ['a stroke carried on to the next pixel', 'stroke', runs * 15],
  ['an area filled', 'fill', runs], ['the picture flipped', 'flip', runs]]) {
  console.log(`| ${what} to the canvas drawn again (median of ${count}) | ${median(times[key]).toFixed(2)} ms | at most 16 ms |`);
}
