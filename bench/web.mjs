// Benchmark of the web page, not a test: its size, and in a browser engine (chromium, firefox
// or webkit, as the page's tests drive them: tests/web/engines/) the time from a 33-record data
// file chosen to every picture drawn, and from a 128x128 PNG chosen to its record added (the
// median of RUNS runs each). Run by bench/run.sh, or:
//   QJBMP_CHROMIUM=... (QJBMP_FIREFOX, QJBMP_WEBKIT) node bench/web.mjs PAGE ENGINE [RUNS]
// with the packages of tests/web (npm ci there).
import fs from 'node:fs';
import path from 'node:path';
import { png as makePng } from '../tests/web/png.mjs';

const [pageFile, engineName, runsText = '50'] = process.argv.slice(2);
const runs = Number(runsText);
const here = path.dirname(new URL(import.meta.url).pathname);
process.env.QJBMP_PAGE = pageFile;
process.env.QJBMP_ENGINE = engineName;
const { browserContext, engine } = await import('../tests/web/engines/browser.mjs');

// The data file: the example's five pictures over and over, under the numbers 1 to 33.
const example = fs.readFileSync(path.join(here, '..', 'example', 'QJbmp.dat'), 'latin1').split('\n').filter((l) => l);
const data = Array.from({ length: 33 }, (_, i) => `${i + 1} ${example[i % example.length].split(' ')[1]}\n`).join('');

// A 128x128 PNG: an 8x enlargement of a picture of 16 colours.
const png = makePng(128, (x, y) => {
  const k = ((x >> 3) + (y >> 3) * 3) % 16;
  return [k * 16, 255 - k * 16, (k * 37) % 256];
});

const context = await browserContext();
const page = await context.newPage();  // the module set up

// Chooses the file for the input, as the file chooser does, and times it from the change to
// the list holding count records, every one drawn.
const times = await page.evaluate(async ({ data, png, runs }) => {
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
  return result;
}, { data, png: png.toString('base64'), runs });
await context.close();
await engine.close();

const median = (values) => {
  const sorted = [...values].sort((a, b) => a - b);
  return sorted.length % 2 ? sorted[(sorted.length - 1) / 2] : (sorted[sorted.length / 2 - 1] + sorted[sorted.length / 2]) / 2;
};
console.log(`| figure (${engineName}) | value | goal |`);
console.log(`|---|---|---|`);
console.log(`| qjbmp.html | ${fs.statSync(pageFile).size} bytes | at most 300 KB |`);
console.log(`| 33-record data file chosen to every picture drawn (median of ${runs}) | ${median(times.open).toFixed(2)} ms | at most 50 ms |`);
console.log(`| 128x128 PNG chosen to its record added (median of ${runs}) | ${median(times.add).toFixed(2)} ms | at most 20 ms |`);
