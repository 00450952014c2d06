// The web page in a browser engine (engines/engine.mjs: chromium, firefox or webkit), worked as a
// user works it: files chosen and dropped, buttons clicked, keys pressed, downloads taken. What
// the page downloads is compared byte for byte with what the programs make of the same input;
// every page is watched for requests and errors, and axe-core looks at it.
//
// node --test tests/web/, with QJBMP_PAGE (build-web/qjbmp.html), QJBMP_BUILD (the folder of
// the built programs), QJBMP_ENGINE and the engine's browser set; tests/run.sh sets them.
import { describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync, spawnSync } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { createRequire } from 'node:module';
import { engine, newContext, openPage } from './engines/engine.mjs';
import { png } from './png.mjs';
import { bmp, nibbleAt, setNibble } from './bmp.mjs';
import { japanese } from './catalogue.mjs';

const require = createRequire(import.meta.url);
const build = path.resolve(process.env.QJBMP_BUILD);
const source = path.resolve(path.dirname(new URL(import.meta.url).pathname), '..', '..');
const example = path.join(source, 'example', 'QJbmp.dat');
const axeSource = fs.readFileSync(require.resolve('axe-core/axe.min.js'), 'utf8');

function folder() {
  return fs.mkdtempSync(path.join(os.tmpdir(), 'qjbmp-web-'));
}

function run(program, args, cwd, env = {}) {
  const result = spawnSync(path.join(build, program), args, { cwd, env: { ...process.env, LANGUAGE: '', LC_ALL: '', LANG: 'C', ...env } });
  return { status: result.status, stdout: result.stdout, stderr: result.stderr.toString() };
}

// What qjbmp-unpack makes of a data file: its bitmaps by file name.
function unpack(data) {
  const dir = folder();
  fs.writeFileSync(path.join(dir, 'QJbmp.dat'), data);
  fs.mkdirSync(path.join(dir, 'qjimg'));
  const result = run('qjbmp-unpack', [], dir);
  assert.equal(result.status, 0, result.stderr);
  const files = {};
  for (const name of fs.readdirSync(path.join(dir, 'qjimg')).sort()) files[name] = fs.readFileSync(path.join(dir, 'qjimg', name));
  return { dir, files };
}

// What qjbmp-pack makes of files, each given as NUMBER=FILE.
function pack(dir, operands, options = []) {
  const result = run('qjbmp-pack', [...options, '-o', '-', ...operands], dir);
  return { ...result, data: result.stdout };
}

async function download(page, button) {
  return page.download(() => page.byRole('button', button).click());
}

// Chooses files for one of the page's file choosers, and waits for the page to have read them
// (it is busy, aria-busy, meanwhile).
async function choose(page, chooser, files) {
  await page.setInputFiles(chooser, files);
  await page.$('main:not([aria-busy])').waitFor({ state: 'attached' });
}

// answerYes makes the page's question before opening over changes answered yes in the page,
// each one counted (asked): a modal question that opens while a script of the test's is running
// there leaves WebKit's WebDriver without an answer to that script.
async function answerYes(page) {
  await page.evaluate(() => {
    window.asked = 0;
    window.confirm = () => {
      window.asked += 1;
      return true;
    };
  });
}

// asked gives how many questions the page asked since answerYes.
async function asked(page) {
  return page.evaluate(() => window.asked);
}

async function openData(page, name, bytes) {
  await choose(page, '#open', { name, mimeType: 'application/octet-stream', buffer: Buffer.from(bytes) });
}

async function addFiles(page, files) {
  await choose(page, '#add', files.map(([name, buffer]) => ({ name, mimeType: 'application/octet-stream', buffer })));
}

async function recordNames(page) {
  return page.$('#records canvas').evaluateAll((all) => all.map((canvas) => canvas.getAttribute('aria-label')));
}

// Test data, made here: records of random bytes, and pictures.
function random(size, seed) {
  const bytes = Buffer.alloc(size);
  let x = seed;
  for (let i = 0; i < size; i++) {
    x = (x * 1103515245 + 12345) & 0x7fffffff;
    bytes[i] = x >> 16;
  }
  return bytes;
}

function record(number, bytes) {
  return `${number} ${bytes.toString('hex')}\n`;
}

// A picture of few colours, enlarged factor times.
function picture(factor, colours = 5, alpha = 255) {
  return png(16 * factor, (x, y) => {
    const k = (Math.floor(x / factor) * 7 + Math.floor(y / factor) * 3) % colours;
    return [k * 40, 255 - k * 50, (k * 90) % 256, alpha];
  });
}

// A 16x16 4-bit bitmap's pixel index.
function indexAt(bitmap, x, y) {
  return nibbleAt(bitmap, x, y).value;
}

function colourAt(bitmap, entry) {
  const at = 54 + entry * 4;
  return [bitmap[at + 2], bitmap[at + 1], bitmap[at]];
}

function bitmapsOf(data) {
  return data.toString('latin1').split('\n').filter((line) => line).map((line) => {
    const [number, digits] = line.trimEnd().split(' ');
    return { number, bytes: Buffer.from(digits, 'hex') };
  });
}

// How the page tells the unpacker's refusal of a data file (its standard error, which names
// QJbmp.dat) chosen as name: in plain words first, where and why after.
function plainRefusal(stderr, name, language = 'en') {
  const [, line, column, why] = stderr.trim().match(/^qjbmp-unpack: QJbmp\.dat(?::(\d+):(\d+))?: (.*)$/s);
  if (language === 'ja') {
    return line ? `${name} は QJbmp.dat のデータファイルではありません (${line}\u00a0行目、${column}\u00a0文字目: ${why})。`
      : `${name} は QJbmp.dat のデータファイルではありません (${why})。`;
  }
  return line ? `${name} is not a QJbmp.dat data file (line ${line}, column ${column}: ${why}).` : `${name} is not a QJbmp.dat data file (${why}).`;
}

const exampleData = fs.readFileSync(example);
const exampleBitmaps = unpack(exampleData);

describe('open and see', () => {
  test('every record drawn in file order, named by its bitmap file, its pixels the decoded bitmap\'s', async (t) => {
    const page = await openPage(t);
    await openData(page, 'QJbmp.dat', exampleData);
    const names = Object.keys(exampleBitmaps.files).sort();
    const shown = await recordNames(page);
    assert.deepEqual(shown, bitmapsOf(exampleData).map((r) => `qjbmp${r.number}.bmp`));
    assert.deepEqual([...shown].sort(), names);
    // Each a button named by its file (a picture inside a button is no image of its own to
    // every engine's accessibility tree).
    for (const name of shown) await assert.doesNotReject(page.byRole('button', name).waitFor());
    // Each canvas holds the bitmap's colours, pixel by pixel.
    const pixels = await page.$('#records canvas').evaluateAll((all) =>
      all.map((canvas) => Array.from(canvas.getContext('2d').getImageData(0, 0, 16, 16).data)));
    shown.forEach((name, i) => {
      const bitmap = exampleBitmaps.files[name];
      for (let y = 0; y < 16; y++) {
        for (let x = 0; x < 16; x++) {
          const at = (y * 16 + x) * 4;
          assert.deepEqual(pixels[i].slice(at, at + 3), colourAt(bitmap, indexAt(bitmap, x, y)), `${name} ${x},${y}`);
        }
      }
    });
    const usage = await page.$('#usage').textContent();
    assert.match(usage, new RegExp(`\\b${exampleData.length}\\b.*\\b16384\\b`));
  });

  test('a refused file: in plain words, then the unpacker\'s place and reason, in role=alert; what was open stays', async (t) => {
    const page = await openPage(t);
    await openData(page, 'QJbmp.dat', exampleData);
    const before = await recordNames(page);
    const lines = exampleData.toString('latin1').split('\n');
    const cases = [
      ['bad.dat', lines[0] + '\n' + lines[1].slice(0, 100) + 'A' + lines[1].slice(101) + '\n'],
      ['blank.dat', lines[0] + '\n\n'],
      ['long.dat', record('12345678', random(246, 1))],
      ['big.dat', record('1', random(246, 2)).repeat(40)],
      ['crlf-inside.dat', '1\r' + record('', random(246, 3))],
      ['binary.dat', Buffer.from([0x31, 0xee, 0x00, 0x7f])],
      ['too-long.dat', record('1', random(246, 4)).repeat(70)],
    ];
    for (const [name, data] of cases) {
      const expected = plainRefusal(run('qjbmp-unpack', [], unpackFolder(data)).stderr, name);
      await openData(page, name, data);
      await page.byRole('alert').filter({ hasText: name }).waitFor();
      assert.equal((await page.byRole('alert').textContent()).trim(), expected);
      assert.deepEqual(await recordNames(page), before);
    }
  });

  test('long names stay inside their boxes at any width: a record\'s of 7 digits, a file\'s in a diagnostic', async (t) => {
    const page = await openPage(t);
    await openData(page, 'QJbmp.dat', ['1234567', '7654321', '', '0000000'].map((n) => record(n, exampleBitmaps.files['qjbmp1.bmp'])).join(''));
    await openData(page, `exported_from_the_office_share_${'x'.repeat(60)}.dat`, 'x');
    for (const width of [1280, 800, 360]) {
      await page.setViewportSize({ width, height: 800 });
      const shown = await page.evaluate(() => innerWidth);
      if (shown !== width) t.diagnostic(`${engine.name}: a window no narrower than ${shown} pixels, checked at that width for ${width}`);
      const outside = await page.$('#records button').evaluateAll((all) => all.filter((button) => {
        const box = button.getBoundingClientRect();
        const label = button.querySelector('span').getBoundingClientRect();
        return label.left < box.left || label.right > box.right;
      }).map((button) => button.textContent));
      assert.deepEqual(outside, [], `${width} pixels wide`);
      const alert = page.byRole('alert');
      assert.ok(await alert.evaluate((element) => element.scrollWidth <= element.clientWidth), `the diagnostic, ${width} pixels wide`);
      assert.ok(await page.evaluate(() => document.documentElement.scrollWidth <= document.documentElement.clientWidth), `the page, ${width} pixels wide`);
    }
  });

  test('a file dropped on the page is opened', async (t) => {
    const page = await openPage(t);
    const data = record('42', exampleBitmaps.files['qjbmp1.bmp']);
    await page.evaluate((text) => {
      const dataTransfer = new DataTransfer();
      dataTransfer.items.add(new File([text], 'dropped.dat'));
      document.querySelector('h1').dispatchEvent(new DragEvent('drop', { dataTransfer, bubbles: true, cancelable: true }));
    }, data);
    await page.byRole('button', 'qjbmp42.bmp').waitFor();
  });
});

function unpackFolder(data) {
  const dir = folder();
  fs.writeFileSync(path.join(dir, 'QJbmp.dat'), data);
  fs.mkdirSync(path.join(dir, 'qjimg'));
  return dir;
}

// A data file with records that are not pictures, and numbers of every length.
const mixedData = [record('', random(246, 4)), record('007', exampleBitmaps.files['qjbmp3.bmp']),
  record('7', random(246, 5)), record('1234567', exampleBitmaps.files['qjbmp5.bmp']), record('07', exampleBitmaps.files['qjbmp2.bmp'])].join('');

describe('save', () => {
  for (const [what, data] of [['the example', exampleData], ['records of every kind', Buffer.from(mixedData, 'latin1')]]) {
    test(`${what}: the data file is qjbmp-pack's, the zip's bitmaps qjbmp-unpack's, the sheet qjbmp-sheet's`, async (t) => {
      const page = await openPage(t);
      await openData(page, 'in.dat', data);
      const { dir, files } = unpack(data);
      const operands = bitmapsOf(data).map((r, i) => {
        fs.writeFileSync(path.join(dir, `in${i}`), r.bytes);
        return `${r.number}=in${i}`;
      });
      for (const crlf of [false, true]) {
        if (crlf) await page.byLabel('End lines with CR LF').check();
        const saved = await download(page, 'Download QJbmp.dat');
        assert.equal(saved.name, 'QJbmp.dat');
        const packed = pack(dir, operands, crlf ? ['--crlf'] : []);
        assert.equal(packed.status, 0, packed.stderr);
        assert.ok(saved.bytes.equals(packed.data), `the data file${crlf ? ' with CR LF' : ''}`);
      }
      const zip = await download(page, 'Download bitmaps (.zip)');
      assert.equal(zip.name, 'qjimg.zip');
      const out = folder();
      fs.writeFileSync(path.join(out, 'b.zip'), zip.bytes);
      execFileSync('unzip', ['-q', 'b.zip'], { cwd: out });
      const zipped = fs.readdirSync(path.join(out, 'qjimg')).sort();
      assert.deepEqual(zipped, Object.keys(files));
      for (const name of zipped) assert.ok(fs.readFileSync(path.join(out, 'qjimg', name)).equals(files[name]), name);
      const sheet = await download(page, 'Download sheet (.png)');
      assert.equal(sheet.name, 'QJbmp.png');
      const drawn = run('qjbmp-sheet', ['-o', '-', 'QJbmp.dat'], dir);
      assert.equal(drawn.status, 0, drawn.stderr);
      assert.ok(sheet.bytes.equals(drawn.stdout), 'the sheet');
    });
  }

  test('a number twice: the data file refused as qjbmp-pack refuses it; the zip holds the later bitmap', async (t) => {
    const page = await openPage(t);
    const data = mixedData + record('7', exampleBitmaps.files['qjbmp4.bmp']);
    await openData(page, 'in.dat', data);
    const { dir, files } = unpack(data);
    fs.writeFileSync(path.join(dir, 'a'), random(246, 6));
    const packed = pack(dir, ['7=a', '7=a']);
    assert.equal(packed.status, 2);
    await page.byRole('button', 'Download QJbmp.dat').click();
    assert.equal((await page.byRole('alert').textContent()).trim(),
      packed.stderr.trim().replace('qjbmp-pack: 7=a and 7=a', 'qjbmp7.bmp and qjbmp7.bmp'));
    const zip = await download(page, 'Download bitmaps (.zip)');
    assert.equal((await page.byRole('alert').textContent()).trim(), '', 'the refusal goes with the download that succeeds');
    const out = folder();
    fs.writeFileSync(path.join(out, 'b.zip'), zip.bytes);
    execFileSync('unzip', ['-q', 'b.zip'], { cwd: out });
    assert.ok(fs.readFileSync(path.join(out, 'qjimg', 'qjbmp7.bmp')).equals(files['qjbmp7.bmp']));
  });

  test('nothing to save: the data file and the sheet refused with the packer\'s and the sheet\'s own words', async (t) => {
    const page = await openPage(t);
    await openData(page, 'bad.dat', 'x');  // a refusal shown before, which must not be told again
    const dir = unpackFolder('');
    for (const [button, program, args] of [['Download QJbmp.dat', 'qjbmp-pack', ['-o', '-']],
      ['Download sheet (.png)', 'qjbmp-sheet', ['-o', '-', 'QJbmp.dat']]]) {
      const refused = run(program, args, dir);
      assert.equal(refused.status, 2, program);
      await page.noDownload(() => page.byRole('button', button).click());
      // The programs name the folder or the file they were given; the page has none.
      assert.equal((await page.byRole('alert').textContent()).trim(), refused.stderr.trim().replace(/^[^:]*: [^:]*: /, ''), button);
    }
  });
});

describe('records', () => {
  // The example's bitmaps as files, and pictures made here.
  const heart = exampleBitmaps.files['qjbmp2.bmp'];

  test('pictures added: numbered by their names or the next free number, packed as qjbmp-pack packs them', async (t) => {
    const page = await openPage(t);
    await openData(page, 'QJbmp.dat', exampleData);
    const dir = exampleBitmaps.dir;
    const files = [['qjbmp12.bmp', heart], ['x4.png', picture(4)], ['qjbmp.bmp', picture(1, 16)], ['photo.gif.png', picture(8, 3)],
      ['QJBMP0020.BMP', picture(2, 9)]];
    for (const [name, bytes] of files) fs.writeFileSync(path.join(dir, name), bytes);
    await addFiles(page, files);
    await page.byRole('button', 'qjbmp14.bmp').waitFor();
    assert.deepEqual((await recordNames(page)).slice(5), ['qjbmp12.bmp', 'qjbmp13.bmp', 'qjbmp.bmp', 'qjbmp14.bmp', 'qjbmp0020.bmp']);
    assert.equal((await page.byRole('alert').textContent()).trim(), '');
    const saved = await download(page, 'Download QJbmp.dat');
    const operands = [1, 2, 3, 4, 5].map((n) => `qjimg/qjbmp${n}.bmp`).concat(['12=qjbmp12.bmp', '13=x4.png', '=qjbmp.bmp', '14=photo.gif.png', '0020=QJBMP0020.BMP']);
    const packed = pack(dir, operands);
    assert.equal(packed.status, 0, packed.stderr);
    assert.ok(saved.bytes.equals(packed.data));
  });

  test('pictures refused with the packer\'s messages, the others added', async (t) => {
    const page = await openPage(t);
    await openData(page, 'QJbmp.dat', exampleData);
    const dir = folder();
    const refused = [['tall.png', png(16, () => [0, 0, 0]).length && png(32, (x, y) => [x < 16 ? 0 : 255, y, 0])],
      ['many.png', png(16, (x, y) => [x * 16, y * 16, 0])], ['clear.png', picture(2, 4, 128)],
      ['notes.txt', Buffer.from('not a picture\n')], ['qjbmp3.bmp', heart]];
    const messages = [];
    for (const [name, bytes] of refused) {
      fs.writeFileSync(path.join(dir, name), bytes);
      if (name === 'qjbmp3.bmp') {
        fs.mkdirSync(path.join(dir, 'a'));
        fs.writeFileSync(path.join(dir, 'a', name), bytes);
        const result = pack(dir, ['a/qjbmp3.bmp', 'qjbmp3.bmp']);
        messages.push(result.stderr.trim().replace('qjbmp-pack: a/qjbmp3.bmp', 'qjbmp3.bmp'));
      } else {
        const result = pack(dir, [`9=${name}`]);
        assert.equal(result.status, 2);
        const said = result.stderr.trim().replace(`qjbmp-pack: 9=${name}`, name);
        // What is no picture at all is told so in plain words first, the packer's reason after.
        messages.push(name === 'notes.txt' ? `${name} is not a picture this page reads (${said.slice(name.length + 2)}).` : said);
      }
    }
    await addFiles(page, [...refused, ['fine.png', picture(2)]]);
    await page.byRole('button', 'qjbmp6.bmp').waitFor();
    assert.equal((await page.byRole('alert').textContent()).trim(), messages.join('\n'));
    assert.equal(await page.byText('Nothing was changed.').isVisible(), false, 'one was added');
    assert.equal((await recordNames(page)).length, 6);
  });

  test('a file that is no picture, added or put in an icon\'s place, is told so in plain words; a data file, to be opened', async (t) => {
    const page = await openPage(t);
    await openData(page, 'QJbmp.dat', exampleData);
    await page.byRole('button', 'qjbmp1.bmp').click();
    const noPicture = '%s is not a picture this page reads (%s).';
    const dataFile = '%s is a data file, not a picture: use %s to open it.';
    const reason = 'not a PNG, BMP or GIF picture, and not 246 bytes';
    for (const language of [(english) => english, japanese]) {
      if (language === japanese) await page.byLabel('Language').selectOption('ja');
      for (const [name, bytes, said, detail] of [['binary.dat', Buffer.from([0xee, 0x01, 0x02, 0xff]), noPicture, language(reason)],
        ['old.dat', exampleData, dataFile, language('Open data file')]]) {
        for (const chooser of ['#add', '#replace']) {
          await choose(page, chooser, [{ name, mimeType: 'application/octet-stream', buffer: bytes }]);
          const expected = language(said).replace('%s', name).replace('%s', detail);
          await page.byRole('alert').filter({ hasText: expected }).waitFor();
          assert.equal((await page.byRole('alert').textContent()).trim(), expected, `${chooser} ${name}`);
          await page.byRole('button', language('Flip horizontally')).click();  // a change, which clears the refusal
        }
      }
    }
    assert.equal((await recordNames(page)).length, 5, 'nothing added');
  });

  test('a picture added after the largest number there is: the smallest number free', async (t) => {
    const page = await openPage(t);
    await openData(page, 'QJbmp.dat', ['9999999', '0', '1', '3'].map((n) => record(n, heart)).join(''));
    await addFiles(page, [['a.png', picture(1)], ['b.png', picture(1)]]);
    assert.deepEqual((await recordNames(page)).slice(4), ['qjbmp2.bmp', 'qjbmp4.bmp']);
  });

  test('more than a data file holds: refused with the packer\'s figures, beside what was done (Add, Duplicate, New icon)', async (t) => {
    const page = await openPage(t);
    const dir = folder();
    fs.writeFileSync(path.join(dir, 'b'), heart);
    const numbers = Array.from({ length: 32 }, (_, i) => String(1000000 + i));
    await openData(page, 'full.dat', numbers.map((n) => record(n, heart)).join(''));
    await addFiles(page, [['qjbmp9999999.bmp', heart]]);
    const packed = pack(dir, [...numbers, '9999999'].map((n) => `${n}=b`));
    assert.equal(packed.status, 2);
    await page.byRole('alert').filter({ hasText: '16384' }).waitFor();
    const refusal = packed.stderr.trim().replace('qjbmp-pack: ', '');
    assert.equal((await page.byRole('alert').textContent()).trim(), refusal);
    assert.ok(await page.$('#records-alert-place #alert').isVisible(), 'Add: beside the records');
    // A record made by the page takes the next number, 1000032, as long as 9999999: the same figures.
    await page.byRole('button', 'qjbmp1000000.bmp').click();
    for (const [button, place] of [['Duplicate', 'editor'], ['New icon', 'records']]) {
      await page.byRole('button', button).click();
      assert.equal((await page.byRole('alert').textContent()).trim(), refusal, button);
      assert.ok(await page.$(`#${place}-alert-place #alert`).isVisible(), `${button}: beside the ${place}`);
    }
    assert.equal((await recordNames(page)).length, 32);
  });

  test('replace, delete, renumber and reorder: the data file is qjbmp-pack\'s of the same bitmaps in that order', async (t) => {
    const page = await openPage(t);
    await openData(page, 'QJbmp.dat', exampleData);
    const dir = exampleBitmaps.dir;
    fs.writeFileSync(path.join(dir, 'new.png'), picture(4, 7));
    const pick = (name) => page.byRole('button', name).click();
    await pick('qjbmp2.bmp');
    await choose(page, '#replace', path.join(dir, 'new.png'));
    await pick('qjbmp3.bmp');
    await page.byRole('button', 'Delete').click();
    await pick('qjbmp5.bmp');
    await page.byRole('button', 'Move earlier').click();
    await page.byRole('button', 'Move earlier').click();
    await pick('qjbmp1.bmp');
    await page.byRole('button', 'Move later').click();
    // Numbers the unpacker would refuse, or that another record has, are refused with its words.
    // A space is no digit either, wherever it stands (not the space after a record's number).
    for (const [number, expected] of [['12345678', 'record number is longer than 7 digits'], ['1x', "'x' is not a decimal digit (0-9)"],
      ['1234567x', "'x' is not a decimal digit (0-9)"], [' 42', "' ' is not a decimal digit (0-9)"], ['42 ', "' ' is not a decimal digit (0-9)"],
      ['4 2', "' ' is not a decimal digit (0-9)"],
      ['4', 'qjbmp4.bmp already has record number \'4\': qjbmp1.bmp renumbered so would replace it when unpacked']]) {
      await page.byLabel('Record number').fill(number);
      await page.byRole('button', 'Renumber').click();
      assert.equal((await page.byRole('alert').textContent()).trim(), expected);
    }
    await page.byLabel('Record number').fill('0042');
    await page.byRole('button', 'Renumber').click();
    const renumbered = ['qjbmp5.bmp', 'qjbmp0042.bmp', 'qjbmp2.bmp', 'qjbmp4.bmp'];
    assert.deepEqual(await recordNames(page), renumbered);
    // A renumbering is a step of its own, which Undo takes back and Redo does again.
    await page.byRole('button', 'Undo').click();
    assert.deepEqual(await recordNames(page), ['qjbmp5.bmp', 'qjbmp1.bmp', 'qjbmp2.bmp', 'qjbmp4.bmp']);
    await page.byRole('button', 'Redo').click();
    assert.deepEqual(await recordNames(page), renumbered);
    const saved = await download(page, 'Download QJbmp.dat');
    const packed = pack(dir, ['5=qjimg/qjbmp5.bmp', '0042=qjimg/qjbmp1.bmp', '2=new.png', '4=qjimg/qjbmp4.bmp']);
    assert.equal(packed.status, 0, packed.stderr);
    assert.ok(saved.bytes.equals(packed.data));
  });
});

describe('edit', () => {
  const heart = exampleBitmaps.files['qjbmp2.bmp'];

  // The palette's button of entry k (named by its colour too: "Palette entry 12: blue, #0000ff").
  const swatch = (page, k) => page.$(`#palette [data-entry="${k}"]`);

  // The chosen record's bytes as the page would save them.
  async function savedBitmap(page, at = 0) {
    return bitmapsOf((await download(page, 'Download QJbmp.dat')).bytes)[at].bytes;
  }

  // Where the middle of the pixel x, y is on the screen.
  async function pixelPoint(page, x, y) {
    await page.$('#pixels').evaluate((canvas) => canvas.scrollIntoView({ block: 'center' }));
    const box = await page.$('#pixels').boundingBox();
    return [box.x + (x + 0.5) * box.width / 16, box.y + (y + 0.5) * box.height / 16];
  }

  async function clickPixel(page, x, y, options = {}) {
    await page.mouse.click(...await pixelPoint(page, x, y), options);
  }

  // A page with the heart in the editor and the palette entry chosen.
  async function editing(t, entry) {
    const page = await openPage(t);
    await openData(page, 'QJbmp.dat', record('2', heart));
    await page.byRole('button', 'qjbmp2.bmp').click();
    await swatch(page, entry).click();
    return page;
  }

  test('pencil, fill, picker, undo and redo, by mouse and by keyboard', async (t) => {
    const page = await openPage(t);
    await openData(page, 'QJbmp.dat', record('2', heart));
    await page.byRole('button', 'qjbmp2.bmp').click();
    const expected = Buffer.from(heart);
    // Pencil with palette entry 12 at 0,0.
    await swatch(page, 12).click();
    await clickPixel(page, 0, 0);
    setNibble(expected, 0, 0, 12);
    assert.ok((await savedBitmap(page)).equals(expected), 'pencil');
    // Fill the red inside of the heart with entry 10, from its middle.
    await page.byLabel('Fill').check();
    await swatch(page, 10).click();
    const red = indexAt(heart, 8, 8);
    await clickPixel(page, 8, 8);
    const filled = Buffer.from(expected);
    const todo = [[8, 8]];
    while (todo.length) {
      const [x, y] = todo.pop();
      if (x < 0 || y < 0 || x > 15 || y > 15 || indexAt(filled, x, y) !== red) continue;
      setNibble(filled, x, y, 10);
      todo.push([x - 1, y], [x + 1, y], [x, y - 1], [x, y + 1]);
    }
    assert.ok(!filled.equals(expected));
    assert.ok((await savedBitmap(page)).equals(filled), 'fill');
    // Undo and redo, with the keys and the buttons.
    await page.keyboard.press('Control+z');
    assert.ok((await savedBitmap(page)).equals(expected), 'Ctrl+Z');
    await page.keyboard.press('Control+y');
    assert.ok((await savedBitmap(page)).equals(filled), 'Ctrl+Y');
    await page.byRole('button', 'Undo').click();
    await page.keyboard.press('Control+Shift+z');
    assert.ok((await savedBitmap(page)).equals(filled), 'Ctrl+Shift+Z');
    // The picker takes the entry of the pixel at 0,0 (12); the keyboard paints with it.
    await page.byLabel('Colour picker').check();
    await clickPixel(page, 0, 0);
    await page.byLabel('Pencil').check();
    await page.$('#pixels').focus();
    for (const key of ['ArrowRight', 'ArrowRight', 'ArrowDown', 'Space']) await page.keyboard.press(key);
    setNibble(filled, 2, 1, 12);
    assert.ok((await savedBitmap(page)).equals(filled), 'picker and keyboard');
  });

  test('a quick pencil stroke paints every pixel on its way, not only those the pointer was seen at', async (t) => {
    const page = await editing(t, 10);
    const expected = Buffer.from(heart);
    // Each stroke in three moves of the pointer, 5 pixels apart, each seen in the middle of a
    // pixel (two moves would end the first on the line between two pixels, which an engine
    // with fractional pointer positions may take for either).
    for (const [from, to, line] of [[[0, 15], [15, 15], (i) => [i, 15]], [[15, 0], [15, 15], (i) => [15, i]], [[0, 0], [15, 15], (i) => [i, i]]]) {
      await page.mouse.move(...await pixelPoint(page, ...from));
      await page.mouse.down();
      await page.mouse.move(...await pixelPoint(page, ...to), { steps: 3 });
      await page.mouse.up();
      for (let i = 0; i < 16; i++) setNibble(expected, ...line(i), 10);
    }
    assert.ok((await savedBitmap(page)).equals(expected));
    await page.keyboard.press('Control+z');
    await page.keyboard.press('Control+z');
    await page.keyboard.press('Control+z');
    assert.ok((await savedBitmap(page)).equals(heart), 'each stroke one change');
  });

  test('the right button paints with the secondary colour, chosen by a right click on its palette entry; the middle one changes nothing', async (t) => {
    if (!engine.can.otherButtons) {
      t.skip(`${engine.name}: its WebDriver lets go of the middle and the right button as if it were the left one, so that they stay pressed to the page`);
      return;
    }
    const page = await editing(t, 10);
    await page.$('#palette [data-entry="3"]').click({ button: 'right' });
    assert.match(await page.$('#secondary-swatch').getAttribute('aria-label'), /^Secondary colour: Palette entry 3: /);
    assert.equal(await page.$('#palette [aria-pressed="true"]').getAttribute('data-entry'), '10', 'the primary colour stays');
    assert.notEqual(indexAt(heart, 8, 8), 3);
    const expected = Buffer.from(heart);
    setNibble(expected, 8, 8, 3);
    await page.byLabel('Pencil').check();
    await clickPixel(page, 8, 8, { button: 'middle' });
    assert.ok((await savedBitmap(page)).equals(heart), 'the middle button');
    await clickPixel(page, 8, 8, { button: 'right' });
    assert.ok((await savedBitmap(page)).equals(expected), 'the right button paints with entry 3');
    await page.keyboard.press('Control+z');
    await page.byLabel('Fill').check();
    await clickPixel(page, 8, 8, { button: 'right' });
    assert.equal(indexAt(await savedBitmap(page), 8, 8), 3, 'the right button fills with entry 3');
    await page.keyboard.press('Control+z');
    await clickPixel(page, 8, 8);
    assert.equal(indexAt(await savedBitmap(page), 8, 8), 10, 'the left button fills with the primary colour');
  });

  test('the Undo and Redo buttons are there whatever is chosen, for a change made with no record in the editor or none editable', async (t) => {
    const page = await openPage(t);
    const locked = record('9', random(246, 11));
    await openData(page, 'QJbmp.dat', exampleData);
    // A data file opened over the work, with no record chosen; a record that is no picture
    // deleted (there is then no record in the editor).
    await openData(page, 'other.dat', locked);
    await page.byRole('button', 'qjbmp9.bmp').click();
    await page.byRole('button', 'Delete').click();
    assert.deepEqual(await recordNames(page), []);
    assert.equal(await page.$('#editor').isVisible(), false, 'no record left for the editor');
    const undo = page.byRole('button', 'Undo');
    const redo = page.byRole('button', 'Redo');
    await undo.click({ timeout: 2000 });
    assert.deepEqual(await recordNames(page), ['qjbmp9.bmp']);
    await undo.click({ timeout: 2000 });
    assert.deepEqual(await recordNames(page), bitmapsOf(exampleData).map((r) => `qjbmp${r.number}.bmp`));
    await redo.click({ timeout: 2000 });
    assert.deepEqual(await recordNames(page), ['qjbmp9.bmp']);
    await redo.click({ timeout: 2000 });
    assert.deepEqual(await recordNames(page), []);
    assert.equal(await redo.evaluate((button) => button.disabled), true, 'nothing more to redo');
  });

  test('undo and redo bring back the record the change was made to into the editor, wherever it now stands', async (t) => {
    const page = await openPage(t);
    await openData(page, 'QJbmp.dat', exampleData);
    const inEditor = async () => (await page.$('#editor').isVisible() ? page.$('#chosen-name').textContent() : null);
    const press = (name) => page.byRole('button', name).click();
    await press('qjbmp5.bmp');
    await press('Move earlier');
    await press('qjbmp2.bmp');  // another record chosen meanwhile
    await press('Undo');
    assert.equal(await inEditor(), 'qjbmp5.bmp', 'a move undone');
    assert.equal((await recordNames(page))[4], 'qjbmp5.bmp');
    await press('Redo');
    assert.equal(await inEditor(), 'qjbmp5.bmp', 'a move done again');
    assert.equal((await recordNames(page))[3], 'qjbmp5.bmp');
    await answerYes(page);
    await openData(page, 'other.dat', record('9', exampleBitmaps.files['qjbmp1.bmp']));
    assert.equal(await asked(page), 1, 'asked before opening over the move');
    assert.equal(await inEditor(), null);
    await press('Undo');
    assert.equal(await inEditor(), 'qjbmp5.bmp', 'a data file opened over the work, undone');
  });

  test('by keyboard alone: a record chosen, a palette entry chosen, a pixel painted, the focus kept', async (t) => {
    const page = await openPage(t);
    await openData(page, 'QJbmp.dat', record('1', heart) + record('2', heart));
    const focusedName = () => page.evaluate(() => document.activeElement.getAttribute('aria-label') ||
      document.activeElement.textContent);
    await page.byRole('button', 'qjbmp2.bmp').focus();
    await page.keyboard.press('Enter');
    assert.equal(await focusedName(), 'qjbmp2.bmp');
    await swatch(page, 12).focus();
    await page.keyboard.press('Space');
    assert.match(await focusedName(), /^Palette entry 12: /);
    assert.equal(await swatch(page, 12).getAttribute('aria-pressed'), 'true');
    await page.$('#pixels').focus();
    for (const key of ['ArrowDown', 'ArrowDown', 'ArrowDown', 'ArrowLeft', 'ArrowRight', 'ArrowRight', 'Space']) await page.keyboard.press(key);
    // The cursor went down 3 and, held at the left edge, right 2: the pixel at 2,3 is painted.
    const expected = Buffer.from(heart);
    setNibble(expected, 2, 3, 12);
    assert.notEqual(indexAt(heart, 2, 3), 12);
    assert.ok((await savedBitmap(page, 1)).equals(expected));
  });

  test('a palette entry edited: its colour in the bitmap, every other byte kept, as one step that Undo takes back', async (t) => {
    const page = await openPage(t);
    await openData(page, 'QJbmp.dat', record('2', heart));
    await page.byRole('button', 'qjbmp2.bmp').click();
    await swatch(page, 3).click();
    await page.byLabel('Colour of the chosen palette entry').fill('#123456');
    const expected = Buffer.from(heart);
    expected.set([0x56, 0x34, 0x12], 54 + 3 * 4);
    assert.ok((await savedBitmap(page)).equals(expected));
    await page.byRole('button', 'Undo').click();
    assert.ok((await savedBitmap(page)).equals(heart));
  });

  test('a record that is no 16x16 picture of 16 colours is marked and cannot be painted', async (t) => {
    const page = await openPage(t);
    // A picture of 2 colours: drawn, but its pixels cannot take the palette's 16.
    const odd = bmp({ bits: 1, palette: [[0, 0, 0], [255, 255, 255]], indexAt: (x, y) => (x + y) % 2 });
    await openData(page, 'QJbmp.dat', record('1', random(246, 9)) + record('2', odd));
    for (const name of ['qjbmp1.bmp', 'qjbmp2.bmp']) {
      await page.byRole('button', name).click();
      assert.ok(await page.byText('This record is no 16×16 picture of 16 colours: it can only be replaced, so that none of its bytes is lost.').isVisible());
      assert.ok(!(await page.$('#pixels').isVisible()));
    }
    assert.equal(await page.$('#records canvas.marked').count(), 1, 'the record that is no picture is crossed out');
    assert.equal(await page.$('#records button.locked').count(), 2, 'both are marked as only to be replaced');
    const saved = bitmapsOf((await download(page, 'Download QJbmp.dat')).bytes);
    assert.ok(saved[1].bytes.equals(odd));
    // Replaced, it is a bitmap of the tool's own, and can be painted.
    await choose(page, '#replace', { name: 'heart.bmp', mimeType: 'image/bmp', buffer: heart });
    await page.$('#pixels').waitFor();
    assert.equal(await page.$('#records button.locked').count(), 1);
    assert.ok(bitmapsOf((await download(page, 'Download QJbmp.dat')).bytes)[1].bytes.equals(heart));
  });
});

// Leaves the page as a user does and checks that it asked first, or did not, where the engine
// lets a test see that.
async function leaveAsking(t, page, questions, what) {
  const asked = await page.leave();
  if (engine.can.seeLeavePrompt) assert.equal(asked, questions, what);
  else t.diagnostic(`${engine.name}: whether the page asked before it was left (${what}) is not checked: its WebDriver does not show a test the question`);
}

describe('the work kept, the language', () => {
  test('a reload offers the work again; leaving with changes not downloaded asks first', async (t) => {
    const context = await newContext(t);
    let page = await context.newPage();
    await openData(page, 'QJbmp.dat', exampleData);
    await page.byRole('button', 'qjbmp3.bmp').click();
    await page.byRole('button', 'Delete').click();
    await leaveAsking(t, page, 1, 'a record deleted');
    page = await context.newPage();
    assert.deepEqual(await recordNames(page), []);
    await page.byRole('button', 'Restore').click();
    assert.deepEqual(await recordNames(page), ['qjbmp1.bmp', 'qjbmp2.bmp', 'qjbmp4.bmp', 'qjbmp5.bmp']);
    // Downloaded, nothing is left unsaved: no question, nothing offered next time.
    await download(page, 'Download QJbmp.dat');
    await leaveAsking(t, page, 0, 'all downloaded');
    page = await context.newPage();
    assert.ok(!(await page.byRole('button', 'Restore').isVisible()));
  });

  test('the work kept is offered again until it is restored or discarded, after a visit that did not answer or opened a data file', async (t) => {
    const context = await newContext(t);
    const visit = () => context.newPage();
    let page = await visit();
    await addFiles(page, [['a.png', picture(1)]]);
    await page.leave();
    page = await visit();
    await page.byRole('button', 'Restore').waitFor();  // the offer not answered
    await page.leave();
    page = await visit();
    await page.byRole('button', 'Restore').waitFor({ timeout: 2000 });
    await openData(page, 'QJbmp.dat', exampleData);  // nor now
    await page.leave();
    page = await visit();
    await page.byRole('button', 'Restore').click({ timeout: 2000 });
    assert.deepEqual(await recordNames(page), ['qjbmp1.bmp']);
  });

  test('changes not downloaded, then a data file opened over them: leaving still asks first', async (t) => {
    const context = await newContext(t);
    const cases = [['nothing changed before', false, 0], ['a record deleted before', true, 1]];
    for (const [what, change, questions] of cases) {
      const page = await context.newPage();
      await openData(page, 'QJbmp.dat', exampleData);
      if (change) {
        await page.byRole('button', 'qjbmp3.bmp').click();
        await page.byRole('button', 'Delete').click();
      }
      await answerYes(page);
      await openData(page, 'other.dat', record('9', exampleBitmaps.files['qjbmp1.bmp']));
      assert.equal(await asked(page), questions, `${what}: asked before opening`);
      await leaveAsking(t, page, questions, what);
    }
  });

  test('Japanese for a Japanese browser, from the catalogue, the diagnostics too; English when chosen', async (t) => {
    const page = await openPage(t, { locale: 'ja-JP' });
    assert.equal(await page.$('html').getAttribute('lang'), 'ja');
    for (const english of ['Open data file', 'Add pictures', 'Download QJbmp.dat', 'Download bitmaps (.zip)', 'Download sheet (.png)']) {
      assert.ok(await page.byText(japanese(english)).isVisible(), english);
    }
    const bad = exampleData.toString('latin1').replace(/\n\d+ /, (m) => m.replace(' ', 'x'));
    const expected = run('qjbmp-unpack', [], unpackFolder(bad), { LANGUAGE: 'ja', LANG: 'C.UTF-8' }).stderr.trim();
    await openData(page, 'bad.dat', bad);
    assert.equal((await page.byRole('alert').textContent()).trim(), plainRefusal(expected, 'bad.dat', 'ja'));
    await page.byLabel(japanese('Language')).selectOption('en');
    assert.equal(await page.$('html').getAttribute('lang'), 'en');
    assert.ok(await page.byText('Open data file').isVisible());
  });

  test('the browser\'s language on every visit until one is chosen on the page, then the one chosen', async (t) => {
    if (!engine.can.setLanguage) {
      t.skip(`${engine.name}: a browser's language is its process's, which its WebDriver cannot change between two visits of one session (the Japanese test checks a Japanese browser)`);
      return;
    }
    const context = await newContext(t, { locale: 'en-GB' });
    // A visit with the browser's language set to language (the context's locale, or another).
    const visit = (language) => context.newPage({ language });
    assert.equal(await (await visit()).$('html').getAttribute('lang'), 'en');
    const page = await visit('ja-JP');
    assert.equal(await page.$('html').getAttribute('lang'), 'ja', 'the browser\'s language now');
    await page.byLabel(japanese('Language')).selectOption('en');
    assert.equal(await (await visit('ja-JP')).$('html').getAttribute('lang'), 'en', 'the language chosen');
  });
});

async function seriousFindings(page) {
  // As a script of the page (its policy lets inline scripts run, not eval).
  await page.evaluate((source) => {
    const script = document.createElement('script');
    script.textContent = source;
    document.head.append(script);
    script.remove();
  }, axeSource);
  const results = await page.evaluate(() => window.axe.run(document, { resultTypes: ['violations'] }));
  return results.violations.filter((v) => v.impact === 'serious' || v.impact === 'critical')
    .map((v) => `${v.id}: ${v.nodes.map((n) => n.target.join(' ')).join(', ')}`);
}

describe('accessibility', () => {
  test('axe-core finds nothing serious or critical on the page as it opens, with work to restore', async (t) => {
    const page = await openPage(t);
    assert.deepEqual(await seriousFindings(page), [], 'empty');
    await addFiles(page, [['a.png', picture(1)]]);
    await page.reload();
    await page.byRole('button', 'Restore').waitFor();
    assert.deepEqual(await seriousFindings(page), [], 'offering the work kept');
  });

  for (const [what, locale] of [['English', 'en-GB'], ['Japanese', 'ja-JP']]) {
    test(`axe-core finds nothing serious or critical (${what}, a file open, the editor and a refusal shown)`, async (t) => {
      const page = await openPage(t, { locale });
      await openData(page, 'QJbmp.dat', exampleData + record('9', random(246, 10)));
      await page.$('#records button').nth(1).click();
      await openData(page, 'bad.dat', 'x');
      assert.deepEqual(await seriousFindings(page), []);
    });
  }
});
