// The page's icon editor in a browser engine (engines/engine.mjs), worked as a user works it:
// pictures of every 16x16 4-bit kind edited in place, the tools, the keys, the clipboard's and a
// drop's pictures, the feedback, the Tab stops, the work kept per tab. What the page downloads
// is compared byte for byte with what the programs make, or with the bytes opened and only the
// pixels (or the palette entry) changed.
//
// node --test tests/web/editor.test.mjs, with the variables page.test.mjs takes.
import { describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { spawnSync } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { engine, newContext, openPage } from './engines/engine.mjs';
import { bmp, nibbleAt, setNibble } from './bmp.mjs';
import { png } from './png.mjs';
import { japanese } from './catalogue.mjs';

const build = path.resolve(process.env.QJBMP_BUILD);

function folder() {
  return fs.mkdtempSync(path.join(os.tmpdir(), 'qjbmp-editor-'));
}

function pack(dir, operands, options = []) {
  const result = spawnSync(path.join(build, 'qjbmp-pack'), [...options, '-o', '-', ...operands],
    { cwd: dir, env: { ...process.env, LANGUAGE: '', LC_ALL: '', LANG: 'C' } });
  assert.equal(result.status, 0, result.stderr.toString());
  return result.stdout;
}

function record(number, bytes, end = '\n') {
  return `${number} ${bytes.toString('hex')}${end}`;
}

function bitmapsOf(data) {
  return data.toString('latin1').split('\n').filter((line) => line).map((line) => {
    const [number, digits] = line.trimEnd().split(' ');
    return { number, bytes: Buffer.from(digits, 'hex') };
  });
}

// The standard 16 colours, and a picture in them whose every row and column differs, so that
// each turn of it shows.
const standard = [[0, 0, 0], [128, 0, 0], [0, 128, 0], [128, 128, 0], [0, 0, 128], [128, 0, 128], [0, 128, 128],
  [192, 192, 192], [128, 128, 128], [255, 0, 0], [0, 255, 0], [255, 255, 0], [0, 0, 255], [255, 0, 255], [0, 255, 255],
  [255, 255, 255]];
const pattern = (x, y) => (x * 3 + y * 5 + (x * y) % 7) % 16;
const patterned = bmp({ palette: standard, indexAt: pattern, important: 16 });

async function openData(page, name, bytes) {
  await page.setInputFiles('#open', { name, buffer: Buffer.from(bytes) });
  await page.$('main:not([aria-busy])').waitFor({ state: 'attached' });
}

async function download(page, button) {
  return page.download(() => page.byRole('button', button).click());
}

async function savedRecords(page) {
  return bitmapsOf((await download(page, 'Download QJbmp.dat')).bytes);
}

async function recordNames(page) {
  return page.$('#records canvas').evaluateAll((all) => all.map((canvas) => canvas.getAttribute('aria-label')));
}

async function pixelPoint(page, x, y) {
  await page.$('#pixels').evaluate((canvas) => canvas.scrollIntoView({ block: 'center' }));
  const box = await page.$('#pixels').boundingBox();
  return [box.x + (x + 0.5) * box.width / 16, box.y + (y + 0.5) * box.height / 16];
}

async function drag(page, from, to, keys = []) {
  for (const key of keys) await page.raw.keyDown(key);
  await page.mouse.move(...await pixelPoint(page, ...from));
  await page.mouse.down();
  await page.mouse.move(...await pixelPoint(page, ...to), { steps: 3 });
  await page.mouse.up();
  for (const key of keys) await page.raw.keyUp(key);
}

// A page with the bitmap as record 1 in the editor.
async function editing(t, bitmap = patterned) {
  const page = await openPage(t);
  await openData(page, 'QJbmp.dat', record('1', bitmap));
  await page.byRole('button', 'qjbmp1.bmp').click();
  return page;
}

// The bitmap with the pixels given by indexAt (those that differ from it) written as nibbles.
function repainted(bitmap, indexAt) {
  const expected = Buffer.from(bitmap);
  for (let y = 0; y < 16; y++) {
    for (let x = 0; x < 16; x++) setNibble(expected, x, y, indexAt(x, y));
  }
  return expected;
}

// The toolbars that have not one Tab stop (and have a control to take it), by what they hold.
function toolbarStops(page) {
  return page.evaluate(() => [...document.querySelectorAll('[role="toolbar"]')].filter((toolbar) => {
    const enabled = [...toolbar.querySelectorAll('button, input')].filter((control) => !control.disabled);
    return enabled.length > 0 && enabled.filter((control) => control.tabIndex === 0).length !== 1;
  }).map((toolbar) => toolbar.textContent));
}

describe('pictures of every 16x16 4-bit kind, edited in place', () => {
  // Saved by other programs: another palette order, top-down, an OS/2 header with its 3-byte
  // entries and bytes after the pixels, another resolution, a shorter palette.
  const reversed = standard.slice().reverse();
  const kinds = [
    ['bottom-up, 16 colours important', bmp({ palette: standard, indexAt: pattern, important: 16 })],
    ['top-down', bmp({ palette: standard, indexAt: pattern, topDown: true })],
    ['the palette in another order', bmp({ palette: reversed, indexAt: (x, y) => 15 - pattern(x, y), resolution: 3780 })],
    ['an OS/2 header, filler after the pixels', bmp({ palette: standard, indexAt: pattern, os2: true, filler: 0x5a })],
    ['a palette of 12 entries', bmp({ palette: standard.slice(0, 12), indexAt: (x, y) => pattern(x, y) % 12, filler: 0xa5 })],
  ];
  for (const [what, bitmap] of kinds) {
    test(`${what}: a pixel painted by keyboard writes its nibble, a palette entry its colour, and nothing else`, async (t) => {
      const page = await editing(t, bitmap);
      assert.equal(await page.$('#records button.locked').count(), 0, 'editable');
      await page.$('#pixels').focus();
      // Entry 3 by its key, the cursor to 2, 1, painted with Space.
      for (const key of ['3', 'ArrowRight', 'ArrowRight', 'ArrowDown', 'Space']) await page.keyboard.press(key);
      const expected = repainted(bitmap, (x, y) => (x === 2 && y === 1 ? 3 : nibbleAt(bitmap, x, y).value));
      assert.notEqual(nibbleAt(bitmap, 2, 1).value, 3);
      let saved = (await savedRecords(page))[0].bytes;
      assert.ok(saved.equals(expected), 'the nibble');
      await page.byLabel('Colour of the chosen palette entry').fill('#123456');
      const headerBytes = bitmap.readUInt32LE(14);
      const entryAt = 14 + headerBytes + 3 * (headerBytes === 12 ? 3 : 4);  // the palette's entry 3
      expected.set([0x56, 0x34, 0x12], entryAt);
      saved = (await savedRecords(page))[0].bytes;
      assert.ok(saved.equals(expected), 'the palette entry');
    });
  }

  test('a palette of 12 entries offers 12, and keys past it choose nothing', async (t) => {
    const page = await editing(t, kinds[4][1]);
    assert.equal(await page.$('#palette button').count(), 12);
    await page.$('#pixels').focus();
    await page.keyboard.press('e');
    assert.equal(await page.$('#palette [aria-pressed="true"]').getAttribute('data-entry'), '0');
  });
});

describe('tools', () => {
  const last = 15;
  // Each tool, done by the user, and the picture it should leave.
  const cases = [
    ['Flip horizontally', (page) => page.byRole('button', 'Flip horizontally').click(), (x, y) => pattern(last - x, y)],
    ['Flip vertically', (page) => page.byRole('button', 'Flip vertically').click(), (x, y) => pattern(x, last - y)],
    ['Rotate 90° clockwise', (page) => page.byRole('button', 'Rotate 90° clockwise').click(), (x, y) => pattern(y, last - x)],
    ['Shift left', (page) => page.byRole('button', 'Shift left').click(), (x, y) => pattern((x + 1) % 16, y)],
    ['Shift right', (page) => page.byRole('button', 'Shift right').click(), (x, y) => pattern((x + 15) % 16, y)],
    ['Shift up', (page) => page.byRole('button', 'Shift up').click(), (x, y) => pattern(x, (y + 1) % 16)],
    ['Shift down', (page) => page.byRole('button', 'Shift down').click(), (x, y) => pattern(x, (y + 15) % 16)],
    ['Replace colour', async (page) => {
      await page.byLabel('Replace colour').check();
      await page.keyboard.press('9');
      await page.mouse.click(...await pixelPoint(page, 0, 0));
    }, (x, y) => (pattern(x, y) === pattern(0, 0) ? 9 : pattern(x, y))],
    ['Line (key L), a diagonal', async (page) => {
      await page.keyboard.press('l');
      await page.keyboard.press('c');
      await drag(page, [1, 1], [6, 6]);
    }, (x, y) => (x === y && x >= 1 && x <= 6 ? 12 : pattern(x, y))],
    ['Rectangle (key R), an outline', async (page) => {
      await page.keyboard.press('r');
      await page.keyboard.press('a');
      await drag(page, [2, 3], [7, 9]);
    }, (x, y) => (x >= 2 && x <= 7 && y >= 3 && y <= 9 && (x === 2 || x === 7 || y === 3 || y === 9) ? 10 : pattern(x, y))],
    ['Rectangle, filled with Shift held', async (page) => {
      await page.keyboard.press('r');
      await page.keyboard.press('a');
      await drag(page, [2, 3], [7, 9], ['Shift']);
    }, (x, y) => (x >= 2 && x <= 7 && y >= 3 && y <= 9 ? 10 : pattern(x, y))],
    ['Rectangle, filled by its toggle', async (page) => {
      await page.byLabel('Rectangle').check();
      await page.byLabel('Solid shapes (or hold Shift)').check();
      await page.keyboard.press('a');
      await drag(page, [7, 9], [2, 3]);
    }, (x, y) => (x >= 2 && x <= 7 && y >= 3 && y <= 9 ? 10 : pattern(x, y))],
    // The ellipse fitted to the box 0..4 x 0..2: .###. / #...# / .###. as an outline.
    ['Ellipse (key O), an outline', async (page) => {
      await page.keyboard.press('o');
      await page.keyboard.press('a');
      await drag(page, [0, 0], [4, 2]);
    }, (x, y) => (y <= 2 && x <= 4 && (y === 1 ? x === 0 || x === 4 : x >= 1 && x <= 3) ? 10 : pattern(x, y))],
    ['Ellipse, filled with Shift held', async (page) => {
      await page.keyboard.press('o');
      await page.keyboard.press('a');
      await drag(page, [4, 2], [0, 0], ['Shift']);
    }, (x, y) => (y <= 2 && x <= 4 && (y === 1 || (x >= 1 && x <= 3)) ? 10 : pattern(x, y))],
    // A box 2 pixels thin, across and down the whole picture: the ellipse reaches all its sides.
    ['Ellipse, filled, in a box 16 wide and 2 high', async (page) => {
      await page.keyboard.press('o');
      await page.keyboard.press('a');
      await drag(page, [0, 6], [15, 7], ['Shift']);
    }, (x, y) => (y === 6 || y === 7 ? 10 : pattern(x, y))],
    ['Ellipse, an outline, in a box 2 wide and 16 high', async (page) => {
      await page.keyboard.press('o');
      await page.keyboard.press('a');
      await drag(page, [3, 0], [4, 15]);
    }, (x, y) => (x === 3 || x === 4 ? 10 : pattern(x, y))],
    ['Flip horizontally (key H)', (page) => page.keyboard.press('h'), (x, y) => pattern(last - x, y)],
    ['Flip vertically (key V)', (page) => page.keyboard.press('v'), (x, y) => pattern(x, last - y)],
    ['Rotate 90° clockwise (key T)', (page) => page.keyboard.press('t'), (x, y) => pattern(y, last - x)],
    ['Replace colour (Shift+G)', async (page) => {
      await page.keyboard.press('Shift+G');
      await page.keyboard.press('9');
      await page.mouse.click(...await pixelPoint(page, 0, 0));
    }, (x, y) => (pattern(x, y) === pattern(0, 0) ? 9 : pattern(x, y))],
    ['Mirror (key M), a pencil click painted at x and 15 - x', async (page) => {
      await page.keyboard.press('m');
      await page.keyboard.press('9');
      await page.mouse.click(...await pixelPoint(page, 2, 5));
    }, (x, y) => (y === 5 && (x === 2 || x === 13) ? 9 : pattern(x, y))],
    ['Mirror (its toggle), a line', async (page) => {
      await page.byLabel('Mirror').check();
      await page.keyboard.press('l');
      await page.keyboard.press('9');
      await drag(page, [1, 1], [3, 3]);
    }, (x, y) => (x >= 1 && x <= 3 && y === x) || (x >= 12 && x <= 14 && y === 15 - x) ? 9 : pattern(x, y)],
    ['Mirror, a fill: its area and the mirror image of it', async (page) => {
      await page.byLabel('Mirror').check();
      await page.keyboard.press('g');
      await page.keyboard.press('9');
      await page.mouse.click(...await pixelPoint(page, 0, 0));
    }, (x, y) => (pattern(x, y) === 0 && x + y === 0) || (x === 15 && y === 0) ? 9 : pattern(x, y)],
    ['Alt+click picks the primary colour, the pencil kept', async (page) => {
      await page.keyboard.press('9');
      await page.raw.keyDown('Alt');
      await page.mouse.click(...await pixelPoint(page, 5, 5));
      await page.raw.keyUp('Alt');
      await page.mouse.click(...await pixelPoint(page, 0, 0));
    }, (x, y) => (x === 0 && y === 0 ? pattern(5, 5) : pattern(x, y))],
    ['X swaps the primary and secondary colours', async (page) => {
      await page.keyboard.press('9');
      await page.keyboard.press('x');
      await page.mouse.click(...await pixelPoint(page, 0, 0));
    }, (x, y) => (x === 0 && y === 0 ? 15 : pattern(x, y))],
    ['the touch toggle paints with the secondary colour', async (page) => {
      await page.keyboard.press('9');
      await page.byLabel('Paint with the secondary colour').check();
      await page.mouse.click(...await pixelPoint(page, 0, 0));
    }, (x, y) => (x === 0 && y === 0 ? 15 : pattern(x, y))],
    ['Select (key S): a box moved 4 to the right, the secondary colour left behind', async (page) => {
      await page.keyboard.press('s');
      await drag(page, [0, 0], [3, 3]);
      await drag(page, [1, 1], [5, 1]);
    }, (x, y) => (y <= 3 && x >= 4 && x <= 7 ? pattern(x - 4, y) : y <= 3 && x <= 3 ? 15 : pattern(x, y))],
    ['Select, Delete: the box filled with the secondary colour', async (page) => {
      await page.byLabel('Select').check();
      await drag(page, [5, 2], [2, 5]);
      await page.keyboard.press('Delete');
    }, (x, y) => (x >= 2 && x <= 5 && y >= 2 && y <= 5 ? 15 : pattern(x, y))],
    ['Select, Escape drops it: Delete then does nothing', async (page) => {
      await page.byLabel('Select').check();
      await drag(page, [5, 2], [2, 5]);
      await page.keyboard.press('Escape');
      await page.keyboard.press('Delete');
      await page.keyboard.press('9');
      await page.keyboard.press('g');
      await page.mouse.click(...await pixelPoint(page, 0, 0));
    }, (x, y) => (pattern(x, y) === 0 && x + y === 0 ? 9 : pattern(x, y))],
    ['Line by keyboard, Enter at each end, Escape dropping the one begun before', async (page) => {
      await page.$('#pixels').focus();
      for (const key of ['l', 'c', 'Enter', 'ArrowRight', 'ArrowRight', 'ArrowRight', 'Escape', 'Enter', 'ArrowDown', 'ArrowDown', 'Enter']) {
        await page.keyboard.press(key);
      }
    }, (x, y) => (x === 3 && y <= 2 ? 12 : pattern(x, y))],
    ['Pencil, a keyboard stroke with Space held', async (page) => {
      await page.$('#pixels').focus();
      await page.keyboard.press('f');
      await page.raw.keyDown('Space');
      for (const key of ['ArrowRight', 'ArrowRight', 'ArrowDown']) await page.keyboard.press(key);
      await page.raw.keyUp('Space');
    }, (x, y) => ((y === 0 && x <= 2) || (x === 2 && y === 1) ? 15 : pattern(x, y))],
    ['Pencil, a keyboard stroke with Space held, ended by the focus leaving', async (page) => {
      await page.$('#pixels').focus();
      await page.keyboard.press('f');
      await page.raw.keyDown('Space');
      for (const key of ['ArrowRight', 'ArrowDown']) await page.keyboard.press(key);
      await page.$('#pixels').evaluate((canvas) => canvas.blur());
      await page.raw.keyUp('Space');
    }, (x, y) => ((y === 0 && x <= 1) || (x === 1 && y === 1) ? 15 : pattern(x, y))],
  ];
  // A column at each edge in one colour, a wall of another between: each is an area of its own,
  // which a fill must not leave through a row's end into the next row's start, or back.
  test('a fill keeps to its area at the left and right edges', async (t) => {
    const edges = (x) => (x === 0 || x === 15 ? 1 : 2);
    const walled = bmp({ palette: standard, indexAt: (x) => edges(x), important: 16 });
    const page = await editing(t, walled);
    await page.byLabel('Fill').check();
    for (const [column, entry] of [[0, 10], [15, 9]]) {
      await page.$('#pixels').focus();
      await page.keyboard.press(entry.toString(16));
      await page.mouse.click(...await pixelPoint(page, column, 5));
      const saved = (await savedRecords(page))[0].bytes;
      assert.ok(saved.equals(repainted(walled, (x) => (x === column ? entry : edges(x)))), `column ${column}`);
      await page.keyboard.press('Control+z');
    }
  });

  for (const [what, act, expected] of cases) {
    test(`${what}: the picture it should be, as one step that Undo takes back`, async (t) => {
      const page = await editing(t);
      await act(page);
      const saved = (await savedRecords(page))[0].bytes;
      assert.ok(saved.equals(repainted(patterned, expected)), 'the picture');
      await page.keyboard.press('Control+z');
      assert.ok((await savedRecords(page))[0].bytes.equals(patterned), 'one undo step');
    });
  }

  test('keys choose palette entries and tools; ? shows the Keyboard help, Escape hides it; the status line names the pixel under the cursor, or the pointer', async (t) => {
    const page = await editing(t);
    for (const [key, tool] of [['g', 'Fill'], ['i', 'Colour picker'], ['l', 'Line'], ['r', 'Rectangle'], ['p', 'Pencil']]) {
      await page.keyboard.press(key);
      assert.equal(await page.byLabel(tool).evaluate((input) => input.checked), true, key);
    }
    await page.keyboard.press('b');
    assert.equal(await page.$('#palette [aria-pressed="true"]').getAttribute('data-entry'), '11');
    assert.equal(await page.$('#keys').isVisible(), false);
    await page.keyboard.press('?');
    await page.byText('0–9, a–f: choose palette entry 0–15').waitFor();
    await page.byText('P: Pencil, G: Fill, Shift+G: Replace colour, I: Colour picker, L: Line, R: Rectangle, O: Ellipse, S: Select').waitFor();
    await page.byText('H: Flip horizontally, V: Flip vertically, T: Rotate 90° clockwise, M: Mirror').waitFor();
    await page.byText('Ctrl+S: Download QJbmp.dat').waitFor();
    await page.keyboard.press('Escape');
    assert.equal(await page.$('#keys').isVisible(), false, 'Escape');
    await page.$('#pixels').focus();
    await page.keyboard.press('ArrowDown');
    const colour = standard[pattern(0, 1)];
    assert.match(await page.$('#status').textContent(), new RegExp(`^x 0, y 1: Palette entry ${pattern(0, 1)}: [a-z]+, #${colour.map((c) => c.toString(16).padStart(2, '0')).join('')}$`));
    assert.equal(await page.$('#announce').textContent(), await page.$('#status').textContent(), 'told to a screen reader');
    await page.mouse.move(...await pixelPoint(page, 5, 2));
    assert.match(await page.$('#status').textContent(), /^x 5, y 2: /, 'the pixel under the pointer');
  });
});

describe('selections and palettes', () => {
  // The page's clipboard: what is written to it kept, decoded by the page, as [r, g, b, a] rows.
  async function catchClipboard(page) {
    await page.evaluate(() => {
      window.copied = null;
      const clipboard = {
        async write(items) {
          const bitmap = await createImageBitmap(await items[0].getType('image/png'));
          const canvas = Object.assign(document.createElement('canvas'), { width: bitmap.width, height: bitmap.height });
          const context = canvas.getContext('2d');
          context.drawImage(bitmap, 0, 0);
          const data = context.getImageData(0, 0, bitmap.width, bitmap.height).data;
          window.copied = Array.from({ length: bitmap.height }, (_, y) => Array.from({ length: bitmap.width }, (_, x) => [...data.slice((y * bitmap.width + x) * 4, (y * bitmap.width + x) * 4 + 4)]));
        },
      };
      Object.defineProperty(navigator, 'clipboard', { value: clipboard, configurable: true });
    });
  }
  const rows = (left, top, right, bottom) => Array.from({ length: bottom - top + 1 }, (_, y) => Array.from({ length: right - left + 1 }, (_, x) => [...standard[pattern(left + x, top + y)], 255]));

  test('Ctrl+C copies the selection as a PNG of its pixels; Ctrl+X too, leaving the secondary colour, one undo step', async (t) => {
    const page = await editing(t);
    await catchClipboard(page);
    await page.keyboard.press('s');
    await drag(page, [2, 1], [4, 3]);
    await page.keyboard.press('Control+c');
    assert.deepEqual(await page.waitForFunction(() => window.copied), rows(2, 1, 4, 3), 'copied');
    assert.ok((await savedRecords(page))[0].bytes.equals(patterned), 'a copy changes nothing');
    await page.evaluate(() => { window.copied = null; });
    await page.keyboard.press('Control+x');
    assert.deepEqual(await page.waitForFunction(() => window.copied), rows(2, 1, 4, 3), 'cut');
    // The cut pixels white (entry 15) in the record's tile once the cut is made.
    await page.waitForFunction(() => document.querySelector('#records canvas').getContext('2d').getImageData(3, 2, 1, 1).data[1] === 255);
    assert.ok((await savedRecords(page))[0].bytes.equals(repainted(patterned, (x, y) => (x >= 2 && x <= 4 && y >= 1 && y <= 3 ? 15 : pattern(x, y)))), 'cut');
    await page.keyboard.press('Control+z');
    assert.ok((await savedRecords(page))[0].bytes.equals(patterned), 'one undo step');
  });

  test('Ctrl+S downloads the data file, a selection being moved saved where it is shown', async (t) => {
    const page = await editing(t);
    await page.keyboard.press('s');
    await drag(page, [0, 0], [1, 1]);
    await page.mouse.move(...await pixelPoint(page, 0, 0));
    await page.mouse.down();
    await page.mouse.move(...await pixelPoint(page, 0, 2), { steps: 2 });
    const { name, bytes } = await page.download(() => page.keyboard.press('Control+s'));
    await page.mouse.up();
    assert.equal(name, 'QJbmp.dat');
    const moved = (x, y) => (x <= 1 && y >= 2 && y <= 3 ? pattern(x, y - 2) : x <= 1 && y <= 1 ? 15 : pattern(x, y));
    assert.ok(bitmapsOf(bytes)[0].bytes.equals(repainted(patterned, moved)), 'the moved pixels where shown');
    assert.ok((await savedRecords(page))[0].bytes.equals(repainted(patterned, moved)), 'and kept so');
  });

  test('Ctrl+S downloads the data file from a text field or a list too; Ctrl+Z there is the field\'s own', async (t) => {
    const page = await editing(t);
    await page.byRole('button', 'Flip horizontally').click();
    const flipped = repainted(patterned, (x, y) => pattern(15 - x, y));
    for (const field of ['Hex colour', 'Record number', 'Language']) {
      await page.byLabel(field).focus();
      await page.keyboard.press('Control+z');
      const { name, bytes } = await page.download(() => page.keyboard.press('Control+s'));
      assert.equal(name, 'QJbmp.dat', field);
      assert.ok(bitmapsOf(bytes)[0].bytes.equals(flipped), `${field}: the flip saved, not undone`);
    }
  });

  // The bitmap with palette entries from the first set to the colours, 0xrrggbb each.
  function recoloured(bitmap, colours) {
    const expected = Buffer.from(bitmap);
    colours.forEach((rgb, k) => expected.set([rgb & 255, (rgb >> 8) & 255, rgb >> 16], 54 + 4 * k));
    return expected;
  }
  const twenty = Array.from({ length: 20 }, (_, k) => k * 0x0b0703);

  for (const [what, name, file, colours] of [
    ['a .hex file, one RRGGBB a line, fewer than 16 filling the first entries', 'lospec.hex', 'ff0000\n00ff00\r\n#0000ff\n', [0xff0000, 0x00ff00, 0x0000ff]],
    ['a GIMP palette of 20 colours: the first 16', 'mine.gpl',
      `GIMP Palette\nName: mine\nColumns: 4\n# made by hand\n${twenty.map((c) => `${c >> 16} ${(c >> 8) & 255}\t${c & 255}\tColour ${c}`).join('\n')}\n`, twenty.slice(0, 16)],
    ['a JASC palette', 'old.pal', 'JASC-PAL\r\n0100\r\n2\r\n255 128 0\r\n1 2 3\r\n', [0xff8000, 0x010203]],
  ]) {
    test(`Import palette: ${what}, the pixels keeping their entries, one undo step`, async (t) => {
      const page = await editing(t);
      await page.setInputFiles('#import-palette', { name, buffer: Buffer.from(file) });
      await page.$('main:not([aria-busy])').waitFor({ state: 'attached' });
      assert.ok((await savedRecords(page))[0].bytes.equals(recoloured(patterned, colours)));
      await page.keyboard.press('Control+z');
      assert.ok((await savedRecords(page))[0].bytes.equals(patterned), 'one undo step');
    });
  }

  test('Import palette refuses a file of no palette, or names its line that is no colour; Export palette downloads qjbmp<number>.gpl, which imports back', async (t) => {
    const page = await editing(t);
    const noPalette = '%s holds no colours the page reads: a palette is a .hex file (one RRGGBB a line), a GIMP .gpl or a JASC .pal file.';
    const hexLine = '%s, line %d: %s is not a colour (RRGGBB).';
    const channelsLine = '%s, line %d: %s is not a colour (R G B, each 0–255).';
    for (const [refused, file, said, line, shown] of [['notes.txt', 'not a colour\n', noPalette],
      ['mixed.hex', '112233\nzzzzzz\n445566\n', hexLine, 2, 'zzzzzz'],
      ['bright.gpl', 'GIMP Palette\n255 0 0\n256 0 0\n', channelsLine, 3, '256 0 0'],
      ['short.pal', 'JASC-PAL\n0100\n1\n1 2\n', channelsLine, 4, '1 2']]) {
      for (const language of [(english) => english, japanese]) {
        if (language === japanese) await page.byLabel('Language').selectOption('ja');
        await page.setInputFiles('#import-palette', { name: refused, buffer: Buffer.from(file) });
        const expected = language(said).replace('%s', refused).replace('%d', line).replace('%s', shown);
        await page.byRole('alert').filter({ hasText: expected }).waitFor();
        assert.equal((await page.byRole('alert').textContent()).trim(), expected);
        await page.byLabel(language('Language')).selectOption('en');
      }
    }
    assert.ok((await savedRecords(page))[0].bytes.equals(patterned), 'nothing changed');
    const { name, bytes } = await download(page, 'Export palette');
    assert.equal(name, 'qjbmp1.gpl');
    const lines = standard.map(([r, g, b], k) => `${String(r).padStart(3)} ${String(g).padStart(3)} ${String(b).padStart(3)}\t${k}`);
    assert.equal(bytes.toString('utf8'), ['GIMP Palette', 'Name: qjbmp1', 'Columns: 4', '#', ...lines, ''].join('\n'));
    await page.byLabel('Hex colour').fill(' 12345A');
    await page.keyboard.press('Enter');
    assert.ok((await savedRecords(page))[0].bytes.equals(recoloured(patterned, [0x12345a])), 'the hex colour typed');
    assert.equal(await page.byLabel('Hex colour').evaluate((field) => field.value), '#12345a', 'the field shows it as #rrggbb');
    await page.setInputFiles('#import-palette', { name, buffer: bytes });
    await page.$('main:not([aria-busy])').waitFor({ state: 'attached' });
    assert.ok((await savedRecords(page))[0].bytes.equals(patterned), 'imported back');
    await page.byLabel('Hex colour').fill('12345');
    await page.keyboard.press('Enter');
    assert.equal((await page.byRole('alert').textContent()).trim(), 'Type a colour as #rrggbb, for example #ff8000.');
    assert.equal(await page.byLabel('Hex colour').evaluate((field) => field.value), '#000000', 'the field shows the colour again');
  });
});

describe('icons', () => {
  test('New icon: a white one, the next number, as qjbmp-pack packs a white picture; Duplicate: the same bytes after it; Download icon: the 246 bytes', async (t) => {
    const page = await openPage(t);
    await openData(page, 'QJbmp.dat', record('4', patterned));
    await page.byRole('button', 'New icon').click();
    assert.equal(await page.$('#chosen-name').textContent(), 'qjbmp5.bmp');
    await page.byRole('button', 'qjbmp4.bmp').click();
    await page.byRole('button', 'Duplicate').click();
    assert.deepEqual(await recordNames(page), ['qjbmp4.bmp', 'qjbmp6.bmp', 'qjbmp5.bmp']);
    const dir = folder();
    fs.writeFileSync(path.join(dir, 'white.png'), png(16, () => [255, 255, 255]));
    fs.writeFileSync(path.join(dir, 'p.bmp'), patterned);
    const packed = pack(dir, ['4=p.bmp', '6=p.bmp', '5=white.png']);
    assert.ok((await download(page, 'Download QJbmp.dat')).bytes.equals(packed));
    const icon = await download(page, 'Download icon');
    assert.equal(icon.name, 'qjbmp6.bmp');
    assert.ok(icon.bytes.equals(patterned));
  });

  test('pictures dropped, several at once, are added (qjbmp<number>.png and .gif numbered by their names); a data file dropped is opened', async (t) => {
    const page = await openPage(t);
    const red = [...png(16, (x) => (x < 8 ? [255, 0, 0] : [255, 255, 255]))];
    // Files ([name, bytes]) dropped on the page's heading, at once.
    const drop = (files) => page.evaluate((all) => {
      const dataTransfer = new DataTransfer();
      for (const [name, bytes] of all) dataTransfer.items.add(new File([new Uint8Array(bytes)], name));
      document.querySelector('h1').dispatchEvent(new DragEvent('drop', { dataTransfer, bubbles: true, cancelable: true }));
    }, files);
    await drop([['qjbmp9.png', red], ['QJBMP0012.PNG', red], ['other.png', red]]);
    await page.byRole('button', 'qjbmp13.bmp').waitFor();
    assert.deepEqual(await recordNames(page), ['qjbmp9.bmp', 'qjbmp0012.bmp', 'qjbmp13.bmp']);
    await drop([['other.dat', [...Buffer.from(record('3', patterned))]]]);
    await page.byRole('button', 'qjbmp3.bmp').waitFor();
    assert.deepEqual(await recordNames(page), ['qjbmp3.bmp']);
    await drop([['one.png', red]]);
    await page.byRole('button', 'qjbmp4.bmp').waitFor();
    assert.deepEqual(await recordNames(page), ['qjbmp3.bmp', 'qjbmp4.bmp'], 'one picture dropped: added');
  });

  test('a picture pasted replaces the chosen icon by the packer\'s rules, or is added when none is chosen', async (t) => {
    const page = await openPage(t);
    await openData(page, 'QJbmp.dat', record('4', patterned));
    const blue = png(32, () => [0, 0, 255]);
    const paste = (bytes) => page.evaluate((data) => {
      const clipboardData = new DataTransfer();
      clipboardData.items.add(new File([new Uint8Array(data)], 'image.png', { type: 'image/png' }));
      let event = new ClipboardEvent('paste', { clipboardData, bubbles: true, cancelable: true });
      if (!event.clipboardData || event.clipboardData.files.length === 0) {
        // An engine whose made-up paste carries no data (firefox): the data put on it.
        event = new Event('paste', { bubbles: true, cancelable: true });
        Object.defineProperty(event, 'clipboardData', { value: clipboardData });
      }
      document.body.dispatchEvent(event);
    }, [...bytes]);
    await paste(blue);
    await page.byRole('button', 'qjbmp5.bmp').waitFor();
    await page.byRole('button', 'qjbmp4.bmp').click();
    await paste(blue);
    await page.waitForFunction(() => document.querySelectorAll('#records canvas')[0].getContext('2d').getImageData(0, 0, 1, 1).data[2] === 255);
    const dir = folder();
    fs.writeFileSync(path.join(dir, 'blue.png'), blue);
    assert.ok((await download(page, 'Download QJbmp.dat')).bytes.equals(pack(dir, ['4=blue.png', '5=blue.png'])));
  });

  test('a record dragged onto another takes its place', async (t) => {
    const page = await openPage(t);
    await openData(page, 'QJbmp.dat', ['1', '2', '3'].map((n) => record(n, patterned)).join(''));
    await page.evaluate(() => {
      const buttons = document.querySelectorAll('#records button');
      const dataTransfer = new DataTransfer();
      buttons[0].dispatchEvent(new DragEvent('dragstart', { dataTransfer, bubbles: true }));
      buttons[2].dispatchEvent(new DragEvent('drop', { dataTransfer, bubbles: true, cancelable: true }));
    });
    assert.deepEqual(await recordNames(page), ['qjbmp2.bmp', 'qjbmp3.bmp', 'qjbmp1.bmp']);
    await page.keyboard.press('Control+z');
    assert.deepEqual(await recordNames(page), ['qjbmp1.bmp', 'qjbmp2.bmp', 'qjbmp3.bmp']);
  });
});

describe('feedback, files', () => {
  test('a refusal shows beside what was done, says nothing was changed, and goes with the next change that succeeds', async (t) => {
    const page = await openPage(t);
    await openData(page, 'QJbmp.dat', record('1', patterned) + record('2', patterned));
    await page.byRole('button', 'qjbmp1.bmp').click();
    await page.byLabel('Record number').fill('2');
    await page.byRole('button', 'Renumber').click();
    assert.equal((await page.byRole('alert').textContent()).trim(),
      "qjbmp2.bmp already has record number '2': qjbmp1.bmp renumbered so would replace it when unpacked");
    assert.ok(await page.$('#editor #alert').isVisible(), 'in the editor');
    assert.ok(await page.byText('Nothing was changed.').isVisible());
    await page.byRole('button', 'Flip vertically').click();
    assert.equal((await page.byRole('alert').textContent()).trim(), '');
    assert.equal(await page.byText('Nothing was changed.').isVisible(), false);
  });

  test('a refusal goes with the next action that works, a change or not: Copy, Download icon, Export palette', async (t) => {
    const page = await editing(t);
    await page.evaluate(() => {
      Object.defineProperty(navigator, 'clipboard', { value: { read: () => Promise.reject(new Error('Read permission denied.')), write: async () => {} }, configurable: true });
    });
    for (const button of ['Copy', 'Download icon', 'Export palette']) {
      await page.byRole('button', 'Paste').click();
      await page.byRole('alert').filter({ hasText: 'The browser did not let the page read the clipboard.' }).waitFor();
      assert.ok(await page.byText('Nothing was changed.').isVisible(), `${button}: the refusal shown`);
      if (button === 'Copy') await page.byRole('button', button).click();
      else await download(page, button);
      await page.waitForFunction(() => document.getElementById('alert').textContent === '');
      assert.equal(await page.byText('Nothing was changed.').isVisible(), false, `${button}: the refusal gone`);
    }
  });

  test('a message that goes while the pointer is down does not move the canvas; it goes once the pointer lets go', async (t) => {
    const page = await openPage(t);
    await openData(page, 'QJbmp.dat', record('1', patterned) + record('2', patterned));
    await page.byRole('button', 'qjbmp1.bmp').click();
    await page.byLabel('Record number').fill('2');
    await page.byRole('button', 'Renumber').click();
    assert.ok(await page.$('#editor #alert').isVisible(), 'a refusal above the canvas');
    await page.byLabel('Fill').check();
    const where = () => page.$('#pixels').evaluate((canvas) => JSON.stringify(canvas.getBoundingClientRect()));
    const point = await pixelPoint(page, 8, 8);  // (the canvas scrolled into view)
    const before = await where();
    await page.mouse.move(...point);
    await page.mouse.down();
    assert.equal(await where(), before, 'the fill made (a change, which clears the refusal), the pointer still down');
    await page.mouse.up();
    await page.waitForFunction(() => document.getElementById('alert').textContent === '');
  });

  test('on a phone with storage refused, strokes leave the canvas where it is, the note standing in the file box', async (t) => {
    const page = await editing(t);
    await page.setViewportSize({ width: 390, height: 844 });
    await page.evaluate(() => { Storage.prototype.setItem = () => { throw new Error('QuotaExceededError'); }; });
    const where = () => page.$('#pixels').evaluate((canvas) => canvas.getBoundingClientRect().top);
    const points = [await pixelPoint(page, 2, 2), await pixelPoint(page, 5, 5), await pixelPoint(page, 9, 9)];
    const before = await where();
    for (const point of points) {
      await page.mouse.click(...point);
      const after = await where();
      assert.ok(Math.abs(after - before) < 1, `the canvas at ${after} px after a stroke, at ${before} px before`);
    }
    assert.equal((await page.byRole('alert').textContent()).trim(),
      'The browser has no room to keep your work until your next visit: download it before you leave the page.');
    assert.ok(await page.$('#file-alert-place #alert').count(), 'in the file box');
  });

  test('a data file with CR LF is saved with CR LF, as qjbmp-pack --crlf packs it, unless the box is changed', async (t) => {
    const page = await openPage(t);
    await openData(page, 'QJbmp.dat', record('1', patterned, '\r\n'));
    assert.equal(await page.byLabel('End lines with CR LF').evaluate((box) => box.checked), true);
    const dir = folder();
    fs.writeFileSync(path.join(dir, 'p.bmp'), patterned);
    assert.ok((await download(page, 'Download QJbmp.dat')).bytes.equals(pack(dir, ['1=p.bmp'], ['--crlf'])));
    await openData(page, 'lf.dat', record('1', patterned));
    assert.equal(await page.byLabel('End lines with CR LF').evaluate((box) => box.checked), false);
  });

  test('opening a data file over changes not downloaded asks first', async (t) => {
    const page = await openPage(t);
    await openData(page, 'QJbmp.dat', record('1', patterned));
    await page.evaluate(() => {
      window.asked = [];
      window.confirm = (question) => {
        window.asked.push(question);
        return false;
      };
    });
    await openData(page, 'b.dat', record('2', patterned));
    assert.equal(await page.evaluate(() => window.asked.length), 0, 'nothing to lose: not asked');
    await page.byRole('button', 'qjbmp2.bmp').click();
    await page.byRole('button', 'Flip vertically').click();
    // A file that will be refused is refused before anything is asked.
    await openData(page, 'binary.dat', Buffer.from([0x31, 0xee]));
    await openData(page, 'icon.dat', png(16, (x, y) => standard[pattern(x, y)]));
    assert.equal(await page.evaluate(() => window.asked.length), 0, 'refused files: not asked');
    await openData(page, 'c.dat', record('3', patterned));
    assert.equal(await page.evaluate(() => window.asked.length), 1);
    assert.deepEqual(await recordNames(page), ['qjbmp2.bmp'], 'not opened, the work stays');
  });

  test('a picture opened with Open data file is told to be one, with the button that adds it', async (t) => {
    const page = await openPage(t);
    await openData(page, 'QJbmp.dat', record('1', patterned));
    await openData(page, 'icon.dat', patterned);
    assert.equal((await page.byRole('alert').textContent()).trim(), 'icon.dat is a picture, not a data file: use Add pictures to add it as an icon.');
    assert.ok(await page.byText('Nothing was changed.').isVisible());
    assert.deepEqual(await recordNames(page), ['qjbmp1.bmp']);
  });

  // What the browser refuses the page, made to refuse in the page (each with an English
  // message of the browser's own), how it is brought about, and what the page says of it.
  const refusals = [
    ['the clipboard read', () => { Object.defineProperty(navigator, 'clipboard', { value: { read: () => Promise.reject(new Error('Read permission denied.')) }, configurable: true }); },
      (page, language) => page.byRole('button', language('Paste')).click(),
      'The browser did not let the page read the clipboard. Press Ctrl+V to paste instead.'],
    ['nothing on the clipboard', () => { Object.defineProperty(navigator, 'clipboard', { value: { read: async () => [] }, configurable: true }); },
      (page, language) => page.byRole('button', language('Paste')).click(),
      'The clipboard holds no picture.'],
    ['the clipboard written', () => { Object.defineProperty(navigator, 'clipboard', { value: { write: () => Promise.reject(new Error('Write permission denied.')) }, configurable: true }); },
      (page) => page.keyboard.press('Control+c'),
      'The browser did not let the page write to the clipboard: nothing was copied.'],
    ['a download', () => { URL.createObjectURL = () => { throw new Error('Blocked.'); }; },
      (page, language) => page.byRole('button', language('Download QJbmp.dat')).click(),
      'The browser did not download %s.', 'QJbmp.dat'],
    ['storage', () => { Storage.prototype.setItem = () => { throw new Error('QuotaExceededError'); }; },
      (page, language) => page.byRole('button', language('Flip vertically')).click(),
      'The browser has no room to keep your work until your next visit: download it before you leave the page.'],
  ];
  for (const inJapanese of [false, true]) {
    test(`what the browser refuses is told in the page's own words (${inJapanese ? 'Japanese' : 'English'})`, async (t) => {
      const language = inJapanese ? japanese : (english) => english;
      const page = await editing(t);
      if (inJapanese) await page.byLabel('Language').selectOption('ja');
      for (const [what, refuse, act, english, named] of refusals) {
        await page.byRole('button', language('Flip horizontally')).click();  // a change, to copy and to keep
        await page.evaluate(refuse);
        await act(page, language);
        const expected = language(english).replace('%s', named);
        await page.byRole('alert').filter({ hasText: expected }).waitFor();
        assert.equal((await page.byRole('alert').textContent()).trim(), expected, what);
      }
      // Storage still refused: told again after the next change, whatever it is.
      await page.byLabel(language('Record number')).fill('7');
      await page.byRole('button', language('Renumber')).click();
      await page.$('#chosen-name').filter({ hasText: 'qjbmp7.bmp' }).waitFor();
      assert.equal((await page.byRole('alert').textContent()).trim(), language(refusals.at(-1)[3]), 'still told');
    });
  }
});

describe('everyone', () => {
  test('one Tab stop for the records and one for the palette, arrow keys inside; the focus stays when a button disables itself', async (t) => {
    const page = await openPage(t);
    await openData(page, 'QJbmp.dat', ['1', '2', '3', '4'].map((n) => record(n, patterned)).join(''));
    assert.equal(await page.$('#records [tabindex="0"]').count(), 1);
    await page.$('#records [tabindex="0"]').focus();
    await page.keyboard.press('ArrowRight');
    const focused = () => page.evaluate(() => document.activeElement.dataset.record ?? document.activeElement.dataset.entry ?? document.activeElement.id);
    assert.equal(await focused(), '1');
    await page.keyboard.press('Enter');
    assert.equal(await page.$('#chosen-name').textContent(), 'qjbmp2.bmp');
    assert.equal(await page.$('#palette [tabindex="0"]').count(), 1);
    await page.$('#palette [tabindex="0"]').focus();
    await page.keyboard.press('ArrowRight');
    assert.equal(await focused(), '1', 'the next swatch focused');
    assert.equal(await page.$('#palette [aria-pressed="true"]').getAttribute('data-entry'), '0', 'the chosen one stays');
    assert.notEqual(await page.$('#palette [data-entry="0"]').evaluate((b) => getComputedStyle(b).boxShadow),
      await page.$('#palette [data-entry="1"]').evaluate((b) => getComputedStyle(b).boxShadow), 'chosen and focused look different');
    await page.byRole('button', 'Move earlier').focus();
    await page.keyboard.press('Enter');
    assert.equal(await focused(), 'later', 'Move earlier disabled itself: the focus went beside it');
    // The last record deleted, the one before it is chosen, and so on to none.
    await page.byRole('button', 'qjbmp4.bmp').click();
    await page.byRole('button', 'Delete').focus();
    for (let i = 0; i < 4; i++) await page.keyboard.press('Enter');
    assert.deepEqual(await recordNames(page), []);
    assert.notEqual(await page.evaluate(() => document.activeElement.tagName), 'BODY', 'every record deleted');
  });

  test('with 33 records the canvas is at most 12 Tabs from Open data file: one Tab stop a toolbar, Left, Right, Home and End inside', async (t) => {
    const page = await openPage(t);
    await openData(page, 'QJbmp.dat', Array.from({ length: 33 }, (_, i) => record(String(i + 1), patterned)).join(''));
    await page.byRole('button', 'qjbmp33.bmp').click();
    await page.$('#open').focus();
    const focused = () => page.evaluate(() => document.activeElement.id || document.activeElement.dataset.record || document.activeElement.textContent);
    const passed = [];
    while (passed.length < 12 && (passed.at(-1) !== 'pixels')) {
      await page.keyboard.press('Tab');
      passed.push(await focused());
    }
    assert.equal(passed.at(-1), 'pixels', `the Tab stops: ${passed.join(', ')}`);
    t.diagnostic(`${passed.length} Tabs: ${passed.join(', ')}`);
    // The editor's toolbar: from one control to the next, to the last one enabled (the last
    // record cannot move later), round to the first and back.
    await page.byRole('button', 'Duplicate').focus();
    for (const [key, expected] of [['ArrowRight', 'download-icon'], ['End', 'earlier'], ['ArrowRight', 'replace'], ['ArrowLeft', 'earlier'], ['Home', 'replace']]) {
      await page.keyboard.press(key);
      assert.equal(await focused(), expected, key);
    }
    assert.equal(await page.$('[role="toolbar"] [tabindex="0"]#replace').count(), 1, 'the last one focused is the Tab stop');
    assert.deepEqual(await toolbarStops(page), [], 'one Tab stop in each toolbar');
  });

  test('every swatch named by its colour, in English and Japanese', async (t) => {
    for (const [locale, expected] of [['en-GB', 'Palette entry 12: blue, #0000ff'], ['ja-JP', 'パレットの色 12: 青、#0000ff']]) {
      const page = await openPage(t, { locale });
      await openData(page, 'QJbmp.dat', record('1', patterned));
      await page.byRole('button', 'qjbmp1.bmp').click();
      await page.byRole('button', expected).waitFor();
    }
  });

  test('two tabs, both edited, both closed: both offered back, each with its undo steps', async (t) => {
    const context = await newContext(t);
    const first = await context.newPage();
    const second = await context.newPage();
    for (const [page, number] of [[first, '1'], [second, '2']]) {
      await openData(page, 'QJbmp.dat', record(number, patterned));
      await page.byRole('button', `qjbmp${number}.bmp`).click();
      await page.byRole('button', 'Flip vertically').click();
    }
    await first.leave();
    await second.leave();
    const page = await context.newPage();
    await page.byText('Work from 2 earlier visits was kept. Restore it?').waitFor();
    await page.byRole('button', 'Restore').click();
    const restored = await recordNames(page);
    await page.byText('Work from your last visit was kept. Restore it?').waitFor();
    await page.byRole('button', 'Restore').click();
    const both = [restored, await recordNames(page)].map((names) => names.join()).sort();
    assert.deepEqual(both, ['qjbmp1.bmp', 'qjbmp2.bmp']);
    // The flip undone: the steps came back with the work.
    await page.byRole('button', 'Undo').click();
    assert.ok((await savedRecords(page))[0].bytes.equals(patterned));
    if (!engine.can.seeLeavePrompt) t.diagnostic(`${engine.name}: the tabs were left without the question being seen`);
  });
});

describe('clipboard, texts, screens', () => {
  test('Copy (its button or Ctrl+C) puts the chosen icon on the clipboard as a PNG, which qjbmp-pack packs as the picture it is', async (t) => {
    const page = await editing(t);
    await page.evaluate(() => {
      window.copied = null;
      const clipboard = {
        async write(items) {
          const blob = await items[0].getType('image/png');
          window.copied = [...new Uint8Array(await blob.arrayBuffer())];
        },
      };
      Object.defineProperty(navigator, 'clipboard', { value: clipboard, configurable: true });
    });
    const dir = folder();
    fs.writeFileSync(path.join(dir, 'drawn.png'), png(16, (x, y) => standard[pattern(x, y)]));
    for (const [how, copy] of [['Ctrl+C', () => page.keyboard.press('Control+c')], ['Copy', () => page.byRole('button', 'Copy').click()]]) {
      await page.evaluate(() => { window.copied = null; });
      await copy();
      fs.writeFileSync(path.join(dir, 'copied.png'), Buffer.from(await page.waitForFunction(() => window.copied)));
      assert.ok(pack(dir, ['1=copied.png']).equals(pack(dir, ['1=drawn.png'])), how);
    }
  });

  // Where a line of the keyboard help or a refusal breaks at 360x640 in Japanese: never between a
  // key's colon and what follows it, nor between a number and its unit.
  test('Japanese on a phone: a key stays with its colon and text, a number with its unit', async (t) => {
    const page = await editing(t);
    await page.setViewportSize({ width: 360, height: 640 });
    await page.byLabel('Language').selectOption('ja');
    const parted = (selector) => page.evaluate((where) => {
      const found = [];
      for (const element of document.querySelectorAll(where)) {
        const walker = document.createTreeWalker(element, NodeFilter.SHOW_TEXT);
        for (let node = walker.nextNode(); node; node = walker.nextNode()) {
          const top = (at) => {
            const range = document.createRange();
            range.setStart(node, at);
            range.setEnd(node, at + 1);
            return Math.round(range.getBoundingClientRect().top);
          };
          for (const match of node.data.matchAll(/:[\s\u00a0](?=\S)|\d[\s\u00a0](?=[行つ色枚回桁進]|バイト|文字)/g)) {
            if (top(match.index) !== top(match.index + 2)) found.push(node.data.slice(Math.max(0, match.index - 6), match.index + 4));
          }
        }
      }
      return found;
    }, selector);
    await page.keyboard.press('?');
    assert.deepEqual(await parted('#keys-list li'), [], 'the keyboard help');
    await page.setInputFiles('#import-palette', { name: 'notes.txt', buffer: Buffer.from('not a colour\n') });
    await page.byRole('alert').filter({ hasText: 'notes.txt' }).waitFor();
    assert.deepEqual(await parted('#alert'), [], 'a refusal');
  });

  for (const locale of ['en-GB', 'ja-JP']) {
    test(`every text of the page there (${locale}): none left blank, every button named`, async (t) => {
      const page = await editing(t);
      if (locale === 'ja-JP') await page.byLabel('Language').selectOption('ja');
      await page.keyboard.press('?');
      const blank = await page.evaluate(() => [...document.querySelectorAll('[data-text], button, label, h2, h3')]
        .filter((element) => element.textContent.trim() === '' && !element.getAttribute('aria-label'))
        .map((element) => element.dataset.text || element.id || element.outerHTML.slice(0, 60)));
      assert.deepEqual(blank, []);
    });
  }

  test('on a narrow screen a record chosen brings the editor\'s painting part into view, Undo and Redo beside the canvas', async (t) => {
    const page = await openPage(t);
    await page.setViewportSize({ width: 390, height: 844 });
    await openData(page, 'QJbmp.dat', ['1', '2', '3', '4', '5', '6', '7', '8', '9'].map((n) => record(n, patterned)).join(''));
    await page.byRole('button', 'qjbmp9.bmp').click();
    const top = await page.$('#paint').evaluate((paint) => paint.getBoundingClientRect().top);
    assert.ok(top > -1 && top < 100, `the painting part at ${top} px`);
    await page.$('.canvas-row #undo').waitFor();  // beside the canvas
    assert.deepEqual(await toolbarStops(page), [], 'one Tab stop in each toolbar');
    await page.setViewportSize({ width: 1280, height: 800 });
    await page.$('.records #undo').waitFor();  // beside the records again
    assert.deepEqual(await toolbarStops(page), [], 'one Tab stop in each toolbar, Undo and Redo moved back');
  });

  // Laptops' windows and phones'; the canvas's least side in CSS pixels there. The page in
  // English at each, then in Japanese (longer labels) at the smallest laptop and phone.
  const screens = [[1280, 720, 320], [1366, 768, 320], [1920, 1080, 320], [390, 844, 300], [360, 640, 300]];
  const shown = [...screens.map((screen) => ['en', ...screen]), ['ja', ...screens[0]], ['ja', ...screens[4]]];
  test('once an icon is chosen, the canvas, its 16 palette entries and the tools are on screen together, and a stroke lands where it is drawn', async (t) => {
    const page = await openPage(t);
    const numbers = Array.from({ length: 33 }, (_, i) => String(i + 1));
    await openData(page, 'QJbmp.dat', numbers.map((n) => record(n, patterned)).join(''));
    for (const [language, width, height, least] of shown) {
      const say = language === 'ja' ? japanese : (english) => english;
      if (language === 'ja' && await page.$('html').getAttribute('lang') !== 'ja') await page.byLabel('Language').selectOption('ja');
      await page.setViewportSize({ width, height });
      const [shownWidth, shownHeight] = await page.evaluate(() => [innerWidth, innerHeight]);
      if (shownWidth !== width || shownHeight !== height) t.diagnostic(`${engine.name}: a window of ${shownWidth}x${shownHeight} for ${width}x${height}, checked so`);
      await page.byRole('button', 'qjbmp33.bmp').click();
      // The parts, and every control of the painting part shown (the tools, their toggles, the
      // turns, the palette's own).
      const outside = await page.evaluate(() => {
        const controls = [...document.querySelectorAll('#paint button, #paint label, #paint input:not([type="file"])')].filter((control) => !control.closest('[hidden]'));
        const parts = [...['#pixels', '#tool-group', '#turns'].map((selector) => document.querySelector(selector)), ...controls];
        return parts.filter((part) => {
          const box = part.getBoundingClientRect();
          return box.width === 0 || box.left < 0 || box.top < 0 || box.right > innerWidth || box.bottom > innerHeight;
        }).map((part) => part.id || part.textContent.trim() || part.dataset.entry || part.outerHTML.slice(0, 60));
      });
      assert.deepEqual(outside, [], `${width}x${height} (${language}): what is off screen`);
      assert.equal(await page.$('#palette button').count(), 16);
      const broken = await page.$('#records button span').evaluateAll((labels) => labels.filter((label) => {
        const range = document.createRange();
        range.selectNodeContents(label);
        return new Set([...range.getClientRects()].map((r) => Math.round(r.top))).size > 1;
      }).map((label) => label.textContent));
      assert.deepEqual(broken, [], `${width}x${height}: names on more than one line`);
      const box = await page.$('#pixels').evaluate((canvas) => canvas.getBoundingClientRect().toJSON());
      assert.ok(Math.min(box.width, box.height) >= least, `${width}x${height} (${language}): a canvas of ${box.width}x${box.height}`);
      // A line from (0, 3) to (15, 3), pointed at where the canvas stands before it is pressed.
      await page.byLabel(say('Line')).check();
      await page.keyboard.press('9');
      const point = (x, y) => [box.x + (x + 0.5) * box.width / 16, box.y + (y + 0.5) * box.height / 16];
      await page.mouse.move(...point(0, 3));
      await page.mouse.down();
      await page.mouse.move(...point(15, 3), { steps: 3 });
      await page.mouse.up();
      const saved = bitmapsOf((await download(page, say('Download QJbmp.dat'))).bytes).at(-1).bytes;
      assert.ok(saved.equals(repainted(patterned, (x, y) => (y === 3 ? 9 : pattern(x, y)))), `${width}x${height} (${language}): row 3 painted`);
      await page.keyboard.press('Control+z');
    }
  });

  test('in forced colours the swatches, the chosen entry\'s colour and pictures keep their own colours', async (t) => {
    const page = await editing(t);
    for (const swatch of ['#palette [data-entry="12"]', '#primary-swatch', '#colour']) {
      const adjust = await page.$(swatch).evaluate((element) => getComputedStyle(element).forcedColorAdjust ?? null);
      if (adjust === null) t.diagnostic(`${engine.name}: has no forced colours (no forced-color-adjust) to keep the swatches from`);
      else assert.equal(adjust, 'none', swatch);
    }
  });

  test('a dark page for a dark setting, the pixels and swatches in their own colours; in forced colours the keyboard cursor still shows', async (t) => {
    if (!engine.can.emulateMedia) {
      t.skip(`${engine.name}: its driver cannot show the page as for a dark setting or forced colours`);
      return;
    }
    const page = await editing(t);
    const shown = () => page.evaluate(() => {
      const light = (colour) => colour.match(/\d+/g).slice(0, 3).reduce((sum, c) => sum + Number(c), 0) / 3;
      const canvas = document.getElementById('pixels');
      const cell = canvas.width / 16;
      // The middle of pixel 12, 0, whose entry is 4 (navy).
      const copy = Object.assign(document.createElement('canvas'), { width: canvas.width, height: canvas.height }).getContext('2d', { willReadFrequently: true });
      copy.drawImage(canvas, 0, 0);
      const [r, g, b] = copy.getImageData(12.5 * cell, 0.5 * cell, 1, 1).data;
      const cursor = getComputedStyle(document.getElementById('cursor'));
      return { page: light(getComputedStyle(document.body).backgroundColor || getComputedStyle(document.documentElement).backgroundColor),
        panel: light(getComputedStyle(document.querySelector('.editor')).backgroundColor),
        swatch: getComputedStyle(document.querySelector('#palette [data-entry="4"]')).backgroundColor, pixel: [r, g, b],
        ring: [cursor.borderTopColor, cursor.outlineColor, cursor.boxShadow] };
    });
    assert.equal(pattern(12, 0), 4);
    await page.emulateMedia({ colorScheme: 'light', forcedColors: 'none' });
    const light = await shown();
    await page.emulateMedia({ colorScheme: 'dark', forcedColors: 'none' });
    const dark = await shown();
    assert.ok(dark.panel < 80 && light.panel > 200, `the editor's background: ${dark.panel} dark, ${light.panel} light`);
    assert.equal(dark.swatch, 'rgb(0, 0, 128)');
    assert.deepEqual(dark.pixel, [0, 0, 128]);
    await page.emulateMedia({ colorScheme: 'light', forcedColors: 'active' });
    const forced = await shown();
    assert.notEqual(forced.ring[0], forced.ring[1], 'a light ring and a dark one');
    assert.notEqual(forced.ring[2], 'none', 'and the system\'s highlight around them');
    assert.deepEqual(forced.pixel, [0, 0, 128], 'the pixels keep their colours');
  });

  test('a module that cannot load: the page says so in both languages', async (t) => {
    if (engine.name !== 'chromium') {
      t.diagnostic(`${engine.name}: the page is opened from its own file alone; a broken copy of it is tried in chromium`);
      return;
    }
    const html = fs.readFileSync(path.resolve(process.env.QJBMP_PAGE), 'utf8')
      .replace(/(<script type="application\/octet-stream" id="module">)[^<]*/, '$1AAAA');
    const copy = path.join(folder(), 'qjbmp.html');
    fs.writeFileSync(copy, html);
    const context = await newContext(t);
    const page = await context.newPage({ open: false });
    await page.raw.goto('file://' + copy);
    await page.byText('This page needs JavaScript and WebAssembly, which this browser does not run for it.').waitFor();
    await page.byText('このページには JavaScript と WebAssembly が必要です。このブラウザーでは実行できません。').waitFor();
  });
});
