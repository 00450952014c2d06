// The page: its interface and its files. Everything about the data file, the bitmaps and the
// pictures (sizes, rules, names, texts, messages) is the module's, the programs' own code.
'use strict';

let page;  // the module's exports

// The module, from its base64 in the page, compiled off the main thread. It asks for a few
// WASI calls that the C library links in (writing to a stream): none is made, and each would
// answer ENOSYS.
async function load() {
  const bytes = Uint8Array.from(atob(document.getElementById('module').textContent.trim()), (c) => c.charCodeAt(0));
  const module = await WebAssembly.compile(bytes);
  const imports = {};
  for (const wanted of WebAssembly.Module.imports(module)) {
    imports[wanted.module] = imports[wanted.module] || {};
    imports[wanted.module][wanted.name] = () => 52;  // ENOSYS
  }
  const instance = await WebAssembly.instantiate(module, imports);
  instance.exports._initialize();
  return instance.exports;
}

const encoder = new TextEncoder();
const decoder = new TextDecoder();

function memory() { return new Uint8Array(page.memory.buffer); }

// A string or bytes put into the module's memory for one call, freed after it.
function withBytes(values, call) {
  const pointers = values.map((value) => {
    const data = typeof value === 'string' ? encoder.encode(value + '\0') : value;
    const at = page.qj_alloc(data.length);
    memory().set(data, at);
    return [at, data.length];
  });
  try {
    return call(...pointers);
  } finally {
    for (const [at] of pointers) page.qj_free(at);
  }
}

function stringAt(at) {
  const all = memory();
  let end = at;
  while (all[end] !== 0) end++;
  return decoder.decode(all.subarray(at, end));
}

function bytesAt(at) { return memory().slice(at, at + page.qj_output_size()); }

function text(key) { return withBytes([key], ([k]) => stringAt(page.qj_text(k))); }
function textNumber(key, number) { return withBytes([key], ([k]) => stringAt(page.qj_text_number(k, number))); }

const $ = (id) => document.getElementById(id);
const storageKey = 'qjbmp.work';
const languageKey = 'qjbmp.language';
let side;     // the picture's side, and the colours of its palette: the module's
let colours;

let chosen = -1;      // the record in the editor
let entry = 0;        // the palette entry painted with
let cursor = { x: 0, y: 0 };
let history = [];     // the work after each change, for undo and redo, and the record in the
                      // editor before and after the change
let at = -1;          // where in history the work stands
let saved = null;     // the work as last downloaded as a data file, or as opened over no changes
let stroke = false;   // a pencil stroke in progress: one change when it ends
let last = null;      // the pixel the stroke reached last, while the pointer is over the pixels

function state() { return bytesAt(page.qj_state()); }
function same(a, b) { return a !== null && b !== null && a.length === b.length && a.every((v, i) => v === b[i]); }
function changed() { return !same(state(), saved); }

function tell(message) { $('alert').textContent = message; }

// Keeps the work after a change: in the history, and in the browser for the next visit. before
// is the record that was in the editor when the change was made, brought back by its undo.
function commit(before = chosen) {
  const now = state();
  if (at >= 0 && same(now, history[at].state)) return;
  history = history.slice(0, at + 1);
  history.push({ state: now, before, after: chosen });
  at = history.length - 1;
  keep();
}

// The work kept from the last visit stays while it is offered (restored or discarded, it is
// gone), unless the work of this visit takes its place.
function keep() {
  try {
    if (changed()) localStorage.setItem(storageKey, decoder.decode(state()));
    else if ($('restore').hidden) localStorage.removeItem(storageKey);
  } catch (error) {
    // storage refused (private browsing, full): the work is only lost with the tab
  }
}

function goTo(index) {
  if (index < 0 || index >= history.length) return;
  // The record the change undone, or done again, was made to, where it stands after it.
  chosen = index < at ? history[at].before : history[index].after;
  at = index;
  withBytes([history[at].state], ([p, n]) => page.qj_restore(p, n));
  if (chosen >= page.qj_count()) chosen = page.qj_count() - 1;
  keep();
  render();
}

// Reads a file, at most as many bytes as the module takes of it.
async function read(file, most) {
  return new Uint8Array(await file.slice(0, most).arrayBuffer());
}

// Runs the reading of a file, the page marked busy meanwhile (aria-busy) for the screen readers
// and anything else that waits for it.
let tasks = 0;
async function working(task) {
  tasks++;
  document.querySelector('main').setAttribute('aria-busy', 'true');
  try {
    await task();
  } finally {
    if (--tasks === 0) document.querySelector('main').removeAttribute('aria-busy');
  }
}

async function openFile(file) {
  const data = await read(file, page.qj_data_read_most());
  // A file opened is saved as it stands, unless it is opened over changes not downloaded:
  // those are still to be saved (or undone), and leaving asks first.
  const unsaved = changed();
  if (!withBytes([file.name, data], ([name], [p, n]) => page.qj_open(name, p, n))) {
    tell(stringAt(page.qj_message()));
    return;
  }
  tell('');
  const before = chosen;
  chosen = -1;
  if (!unsaved) saved = state();
  commit(before);
  render();
}

async function addFiles(files) {
  const messages = [];
  for (const file of files) {
    const data = await read(file, page.qj_picture_read_most());
    if (!withBytes([file.name, data], ([name], [p, n]) => page.qj_add(name, p, n))) {
      messages.push(stringAt(page.qj_message()));
    }
  }
  tell(messages.join('\n'));
  commit();
  render();
}

async function replaceFile(file) {
  const record = chosen;  // the record chosen when the file was, whatever is chosen meanwhile
  const data = await read(file, page.qj_picture_read_most());
  const done = withBytes([file.name, data], ([name], [p, n]) => page.qj_replace(record, name, p, n));
  tell(done ? '' : stringAt(page.qj_message()));
  commit();
  render();
}

function download(at, name) {
  if (!at) {
    tell(stringAt(page.qj_message()));
    return false;
  }
  tell('');
  const url = URL.createObjectURL(new Blob([bytesAt(at)]));
  const link = document.createElement('a');
  link.href = url;
  link.download = stringAt(page.qj_file_name(name));
  document.body.append(link);
  link.click();
  link.remove();
  setTimeout(() => URL.revokeObjectURL(url), 1000);
  return true;
}

// A record's picture on a canvas of its own pixels, enlarged by the style; a record that is not
// a picture is left blank and marked.
function draw(canvas, record) {
  canvas.width = side;
  canvas.height = side;
  const at = page.qj_rgba(record);
  canvas.classList.toggle('marked', !at);
  if (at) {
    const image = new ImageData(new Uint8ClampedArray(page.memory.buffer, at, side * side * 4).slice(), side, side);
    canvas.getContext('2d').putImageData(image, 0, 0);
  }
}

function renderRecords() {
  const list = $('records');
  const items = [];
  const count = page.qj_count();
  for (let record = 0; record < count; record++) {
    const name = stringAt(page.qj_name(record));
    const item = document.createElement('li');
    const button = document.createElement('button');
    button.type = 'button';
    button.setAttribute('aria-pressed', String(record === chosen));
    button.dataset.record = String(record);
    button.classList.toggle('locked', page.qj_editable(record) !== 1);  // can only be replaced
    const canvas = document.createElement('canvas');
    canvas.setAttribute('role', 'img');
    canvas.setAttribute('aria-label', name);
    draw(canvas, record);
    const label = document.createElement('span');
    label.textContent = name;
    label.setAttribute('aria-hidden', 'true');
    button.append(canvas, label);
    item.append(button);
    items.push(item);
  }
  list.replaceChildren(...items);
  $('none').hidden = count > 0;
  $('usage').textContent = stringAt(page.qj_usage());
}

function renderEditor() {
  const editor = $('editor');
  editor.hidden = chosen < 0;
  if (chosen < 0) return;
  $('chosen-name').textContent = stringAt(page.qj_name(chosen));
  if (document.activeElement !== $('number')) $('number').value = stringAt(page.qj_number(chosen));
  const editable = page.qj_editable(chosen) === 1;
  $('marked').hidden = editable;
  $('paint').hidden = !editable;
  $('earlier').disabled = chosen === 0;
  $('later').disabled = chosen === page.qj_count() - 1;
  if (!editable) return;
  const canvas = $('pixels');
  canvas.width = side;
  canvas.height = side;
  const context = canvas.getContext('2d');
  for (let y = 0; y < side; y++) {
    for (let x = 0; x < side; x++) {
      context.fillStyle = hex(page.qj_colour(chosen, page.qj_index(chosen, x, y)));
      context.fillRect(x, y, 1, 1);
    }
  }
  $('cursor').style.left = `calc(${cursor.x} * 100% / ${side})`;
  $('cursor').style.top = `calc(${cursor.y} * 100% / ${side})`;
  $('cursor').style.width = `calc(100% / ${side})`;
  $('cursor').style.height = `calc(100% / ${side})`;
  const buttons = [];
  for (let k = 0; k < colours; k++) {
    const button = document.createElement('button');
    button.type = 'button';
    button.className = 'entry';
    button.style.background = hex(page.qj_colour(chosen, k));
    button.setAttribute('aria-label', textNumber('entry', k));
    button.setAttribute('aria-pressed', String(k === entry));
    button.dataset.entry = String(k);
    buttons.push(button);
  }
  $('palette').replaceChildren(...buttons);
  $('colour').value = hex(page.qj_colour(chosen, entry));
}

function hex(rgb) { return '#' + rgb.toString(16).padStart(6, '0'); }

// Draws the work again. The records' and the palette's buttons are made anew, so one that had
// the focus hands it on to its successor: the keyboard stays where it was.
function render() {
  const focused = document.activeElement;
  const key = focused && ['record', 'entry'].find((name) => focused.dataset && focused.dataset[name] !== undefined);
  renderRecords();
  renderEditor();
  // Undo and redo are beside the records, for any change, made in the editor or not.
  $('undo').disabled = at <= 0;
  $('redo').disabled = at >= history.length - 1;
  if (key && !focused.isConnected) {
    const successor = document.querySelector(`[data-${key}="${focused.dataset[key]}"]`);
    if (successor) successor.focus();
  }
}

function renderTexts() {
  for (const element of document.querySelectorAll('[data-text]')) element.textContent = text(element.dataset.text);
  document.title = text('title');
  $('pixels').setAttribute('aria-label', text('pixels'));
  render();
}

function setLanguage(language) {
  page.qj_language(language === 'ja' ? 1 : 0);
  document.documentElement.lang = language;
  $('language').value = language;
  renderTexts();
}

// A language chosen on the page is kept for the next visits; until then the browser's is
// followed on each.
function chooseLanguage(language) {
  try {
    localStorage.setItem(languageKey, language);
  } catch (error) {
    // kept for this visit only
  }
  setLanguage(language);
}

// The editor's tools, at a pixel.
function tool() { return document.querySelector('input[name="tool"]:checked').value; }

function apply(x, y) {
  cursor = { x, y };
  const chosenTool = tool();
  if (chosenTool === 'picker') {
    entry = page.qj_index(chosen, x, y);
  } else if (chosenTool === 'fill') {
    page.qj_fill(chosen, x, y, entry);
    commit();
  } else {
    page.qj_paint(chosen, x, y, entry);
    if (!stroke) commit();
  }
  render();
}

function pixelOf(event) {
  const box = $('pixels').getBoundingClientRect();
  const x = Math.floor((event.clientX - box.left) / box.width * side);
  const y = Math.floor((event.clientY - box.top) / box.height * side);
  return x >= 0 && y >= 0 && x < side && y < side ? { x, y } : null;
}

// The pixels of the straight line from a to b, a left out (it is painted already): the pointer
// is seen only now and then, so a quick stroke is drawn as the lines between where it was seen.
function lineTo(a, b) {
  const steps = Math.max(Math.abs(b.x - a.x), Math.abs(b.y - a.y));
  const line = [];
  for (let i = 1; i <= steps; i++) {
    line.push({ x: Math.round(a.x + (b.x - a.x) * i / steps), y: Math.round(a.y + (b.y - a.y) * i / steps) });
  }
  return line;
}

function choose(record) {
  chosen = record;
  render();
}

function setUp() {
  side = page.qj_side();
  colours = page.qj_colours();
  const cursorMark = document.createElement('div');
  cursorMark.id = 'cursor';
  $('pixels').after(cursorMark);
  const frame = document.createElement('div');
  frame.className = 'frame';
  $('pixels').before(frame);
  frame.append($('pixels'), cursorMark);

  $('open').addEventListener('change', (event) => {
    if (event.target.files.length > 0) {
      const file = event.target.files[0];
      working(() => openFile(file));
    }
    event.target.value = '';
  });
  $('add').addEventListener('change', (event) => {
    const files = [...event.target.files];
    working(() => addFiles(files));
    event.target.value = '';
  });
  $('replace').addEventListener('change', (event) => {
    if (event.target.files.length > 0) {
      const file = event.target.files[0];
      working(() => replaceFile(file));
    }
    event.target.value = '';
  });
  document.addEventListener('dragover', (event) => event.preventDefault());
  document.addEventListener('drop', (event) => {
    event.preventDefault();
    if (event.dataTransfer.files.length > 0) {
      const file = event.dataTransfer.files[0];
      working(() => openFile(file));
    }
  });
  $('records').addEventListener('click', (event) => {
    const button = event.target.closest('button');
    if (button) choose(Number(button.dataset.record));
  });
  $('delete').addEventListener('click', () => {
    const before = chosen;
    page.qj_delete(chosen);
    chosen = Math.min(chosen, page.qj_count() - 1);
    commit(before);
    render();
  });
  for (const [id, step] of [['earlier', -1], ['later', 1]]) {
    $(id).addEventListener('click', () => {
      const before = chosen;
      page.qj_move(chosen, chosen + step);
      chosen += step;
      commit(before);
      render();
    });
  }
  $('renumber-form').addEventListener('submit', (event) => {
    event.preventDefault();
    const done = withBytes([$('number').value], ([number]) => page.qj_renumber(chosen, number));
    tell(done ? '' : stringAt(page.qj_message()));
    commit();
    render();
  });
  $('save-data').addEventListener('click', () => {
    if (download(page.qj_save_data($('crlf').checked ? 1 : 0), 0)) {
      saved = state();
      keep();
    }
  });
  $('save-zip').addEventListener('click', () => download(page.qj_save_zip(), 1));
  $('save-sheet').addEventListener('click', () => download(page.qj_save_sheet(), 2));

  const pixels = $('pixels');
  pixels.addEventListener('pointerdown', (event) => {
    // Only the main button (a finger, a pen's tip) paints; a right click is for the context menu.
    const pixel = event.button === 0 ? pixelOf(event) : null;
    if (!pixel) return;
    pixels.focus();
    stroke = tool() === 'pencil';
    if (stroke) pixels.setPointerCapture(event.pointerId);
    last = pixel;
    apply(pixel.x, pixel.y);
  });
  pixels.addEventListener('pointermove', (event) => {
    const pixel = stroke ? pixelOf(event) : null;
    if (!pixel || !last) {
      last = pixel;  // off the pixels, the stroke starts again where the pointer comes back
      if (pixel) apply(pixel.x, pixel.y);
      return;
    }
    if (pixel.x === last.x && pixel.y === last.y) return;
    for (const between of lineTo(last, pixel).slice(0, -1)) page.qj_paint(chosen, between.x, between.y, entry);
    last = pixel;
    apply(pixel.x, pixel.y);
  });
  const endStroke = () => {
    if (stroke) {
      stroke = false;
      commit();
      render();
    }
  };
  pixels.addEventListener('pointerup', endStroke);
  pixels.addEventListener('pointercancel', endStroke);
  pixels.addEventListener('keydown', (event) => {
    const moves = { ArrowLeft: [-1, 0], ArrowRight: [1, 0], ArrowUp: [0, -1], ArrowDown: [0, 1] };
    if (moves[event.key]) {
      const [dx, dy] = moves[event.key];
      cursor = { x: Math.min(side - 1, Math.max(0, cursor.x + dx)), y: Math.min(side - 1, Math.max(0, cursor.y + dy)) };
      render();
    } else if (event.key === ' ' || event.key === 'Enter') {
      apply(cursor.x, cursor.y);
    } else {
      return;
    }
    event.preventDefault();
  });
  $('palette').addEventListener('click', (event) => {
    const button = event.target.closest('button');
    if (!button) return;
    entry = Number(button.dataset.entry);
    render();
  });
  $('colour').addEventListener('input', (event) => {
    page.qj_set_colour(chosen, entry, parseInt(event.target.value.slice(1), 16));
    render();
  });
  $('colour').addEventListener('change', () => commit());
  $('undo').addEventListener('click', () => goTo(at - 1));
  $('redo').addEventListener('click', () => goTo(at + 1));
  document.addEventListener('keydown', (event) => {
    if (!(event.ctrlKey || event.metaKey) || event.target.matches('input[type="text"], input:not([type])')) return;
    const key = event.key.toLowerCase();
    if (key === 'z' && !event.shiftKey) goTo(at - 1);
    else if (key === 'y' || (key === 'z' && event.shiftKey)) goTo(at + 1);
    else return;
    event.preventDefault();
  });
  window.addEventListener('beforeunload', (event) => {
    if (history.length > 0 && changed()) {
      event.preventDefault();
      event.returnValue = '';
    }
  });
  $('language').addEventListener('change', (event) => chooseLanguage(event.target.value));

  let language = navigator.language.toLowerCase().startsWith('ja') ? 'ja' : 'en';
  let kept = null;
  try {
    language = localStorage.getItem(languageKey) || language;
    kept = localStorage.getItem(storageKey);
  } catch (error) {
    // no storage: nothing kept
  }
  $('restore').hidden = !kept;  // offered before the work is first kept, which leaves it alone
  saved = state();
  commit();
  setLanguage(language);
  if (kept) {
    $('restore-yes').addEventListener('click', () => {
      $('restore').hidden = true;
      if (withBytes([encoder.encode(kept)], ([p, n]) => page.qj_restore(p, n))) commit();
      render();
    });
    $('restore-no').addEventListener('click', () => {
      $('restore').hidden = true;
      keep();
    });
  }
}

load().then((exports) => {
  page = exports;
  setUp();
});
