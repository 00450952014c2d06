// The page: its interface and its files. Everything about the data file, the bitmaps and the
// pictures (sizes, rules, names, texts, messages) is the module's, the programs' own code.
'use strict';

let page;  // the module's exports

// The module, from its gzipped base64 in the page, unpacked and compiled off the main thread.
// It asks for a few WASI calls that the C library links in (writing to a stream): none is made,
// and each would answer ENOSYS.
async function load() {
  const packed = Uint8Array.from(atob(document.getElementById('module').textContent.trim()), (c) => c.charCodeAt(0));
  const bytes = await new Response(new Blob([packed]).stream().pipeThrough(new DecompressionStream('gzip'))).arrayBuffer();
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
function textWith(key, first, second = '') {
  return withBytes([key, first, second], ([k], [a], [b]) => stringAt(page.qj_text_with(k, a, b)));
}

// Why the module refused what it was last asked.
function refusal() { return stringAt(page.qj_message()); }

const $ = (id) => document.getElementById(id);
const storagePrefix = 'qjbmp.work.';   // each tab's kept work, by the tab's own name
const alivePrefix = 'qjbmp.alive.';   // each open tab's last sign of life
const tabKey = 'qjbmp.tab';
const languageKey = 'qjbmp.language';
const historyMost = 200;     // the undo steps a tab keeps
const historyKeptMost = 20;  // and keeps in the browser with its work
const aliveEvery = 2000;     // how often an open tab says it is, in milliseconds
let side;     // the picture's side: the module's

let chosen = -1;      // the record in the editor
let entry = 0;        // the primary colour: the palette entry painted with
let secondary = 15;   // the secondary colour: painted with the right button, left behind by a move
let ink = 0;          // the entry the stroke or shape in progress paints with
let cursor = { x: 0, y: 0 };
let undoHistory = [];  // the work after each change, for undo and redo, and the record in
                       // the editor before and after the change
let at = -1;          // where in undoHistory the work stands
let saved = null;     // the work as last downloaded as a data file, or as opened over no changes
let stroke = false;   // a pencil stroke in progress (pointer or Space held): one change when it ends
let last = null;      // the pixel the stroke reached last, while the pointer is over the pixels
let anchor = null;    // where a line or rectangle starts, while it is drawn
let shape = [];       // the pixels of the line or rectangle being drawn, shown before it is made
let hover = null;     // the pixel under the pointer
let selection = null; // the pixels chosen with Select: { left, top, right, bottom }
let selecting = null; // where a selection being dragged out started
let moving = null;    // a selection being moved: where it was grabbed, the pixels and box before
let tab = '';         // this tab's name
let offers = [];      // the keys of the work kept by tabs that are gone, still offered

function state() { return bytesAt(page.qj_state()); }
function same(a, b) { return a !== null && b !== null && a.length === b.length && a.every((v, i) => v === b[i]); }
function changed() { return !same(state(), saved); }

// A refusal, or '' for none, shown beside what was done (place: the file, the records, the
// editor or the save area), brought into view, with a note that nothing was changed when so.
// One shown while the pointer paints waits until it lets go, so that nothing moves the canvas
// under a stroke.
let pointerDown = false;
let toldLater = null;
function tell(message, place = 'file', nothingChanged = true) {
  if (pointerDown) {
    toldLater = [message, place, nothingChanged];
    return;
  }
  const feedback = $('feedback');
  $(`${place}-alert-place`).append(feedback);
  $('alert').textContent = message;
  $('unchanged').hidden = !message || !nothingChanged;
  if (message) feedback.scrollIntoView({ block: 'nearest' });
}


// Keeps the work after a change: in the history, and in the browser for the next visit. before
// is the record that was in the editor when the change was made, brought back by its undo. A
// change clears the refusal shown before it.
function commit(before = chosen) {
  const now = state();
  if (at >= 0 && same(now, undoHistory[at].state)) return false;
  undoHistory = undoHistory.slice(0, at + 1);
  undoHistory.push({ state: now, before, after: chosen });
  if (undoHistory.length > historyMost) undoHistory.shift();
  at = undoHistory.length - 1;
  if (undoHistory.length > 1) tell('');
  keep();
  return true;
}

// After a change that leaves another record chosen (-1 for none): kept, with the record chosen
// before it for its undo, and drawn again.
function changedTo(record) {
  const before = chosen;
  chosen = record;
  commit(before);
  render();
}

// After a change tried: kept if it was made, the refusal ('' for none) shown beside it, the
// work drawn again.
function tried(message, place, nothingChanged = true) {
  commit();
  tell(message, place, nothingChanged);
  render();
}

// This tab's work, kept in the browser while it has changes not downloaded, with the last steps
// of its undo history; other tabs keep theirs under their own names.
function keep() {
  try {
    if (changed()) {
      const steps = undoHistory.slice(Math.max(0, at + 1 - historyKeptMost), at + 1).map((step) => decoder.decode(step.state));
      localStorage.setItem(storagePrefix + tab, JSON.stringify({ steps, time: Date.now() }));
    } else {
      localStorage.removeItem(storagePrefix + tab);
    }
  } catch {
    // Storage refused (private browsing, full): the work is only lost with the tab, which the
    // user is told while there is work to lose.
    if (changed()) tell(text('storageFull'), 'file', false);
  }
}

function goTo(index) {
  if (index < 0 || index >= undoHistory.length) return;
  dropSelection();
  // The record the change undone, or done again, was made to, where it stands after it.
  chosen = index < at ? undoHistory[at].before : undoHistory[index].after;
  at = index;
  withBytes([undoHistory[at].state], ([p, n]) => page.qj_restore(p, n));
  if (chosen >= page.qj_count()) chosen = page.qj_count() - 1;
  keep();
  render();
}

// Reads a file, at most as many bytes as the module takes of it.
async function read(file, most) {
  return new Uint8Array(await file.slice(0, most).arrayBuffer());
}

function readPicture(file) { return read(file, page.qj_picture_read_most()); }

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
  // A picture is told to be one, and a file that is no data file refused, before anything is
  // asked.
  if (withBytes([data], ([p, n]) => page.qj_is_picture(p, n))) {
    tell(textWith('pictureNotData', file.name, text('add')), 'file');
    return;
  }
  if (!withBytes([file.name, data], ([name], [p, n]) => page.qj_check(name, p, n))) {
    tell(refusal(), 'file');
    return;
  }
  // Changes not downloaded are lost from sight when another file is opened: asked first (once
  // the file is read, not within the event that chose it).
  if (undoHistory.length > 0 && changed() && !window.confirm(text('openOver'))) return;
  // A file opened is saved as it stands, unless it is opened over changes not downloaded:
  // those are still to be saved (or undone), and leaving asks first.
  const unsaved = changed();
  withBytes([file.name, data], ([name], [p, n]) => page.qj_open(name, p, n));
  $('crlf').checked = page.qj_opened_crlf() === 1;  // saved again as it was, unless changed
  if (!unsaved) saved = state();
  tell('');
  changedTo(-1);
}

async function addFiles(files) {
  const messages = [];
  let added = false;
  for (const file of files) {
    const data = await readPicture(file);
    if (withBytes([file.name, data], ([name], [p, n]) => page.qj_add(name, p, n))) added = true;
    else messages.push(refusal());
  }
  tried(messages.join('\n'), 'records', !added);
}

async function replaceFile(file, record = chosen) {
  // The record chosen when the file was, whatever is chosen meanwhile.
  const data = await readPicture(file);
  const done = withBytes([file.name, data], ([name], [p, n]) => page.qj_replace(record, name, p, n));
  tried(done ? '' : refusal(), 'editor');
}

function download(at, name, place = 'save') {
  if (!at) {
    tell(refusal(), place);
    return false;
  }
  return downloadBytes(bytesAt(at), name, place);
}

function downloadBytes(bytes, name, place) {
  try {
    const url = URL.createObjectURL(new Blob([bytes]));
    const link = document.createElement('a');
    link.href = url;
    link.download = name;
    document.body.append(link);
    link.click();
    link.remove();
    setTimeout(() => URL.revokeObjectURL(url), 1000);
  } catch {
    tell(textWith('downloadRefused', name), place);
    return false;
  }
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

// The record that takes the records' one Tab stop: the chosen one, else the first.
function tabStop(count) { return chosen >= 0 && chosen < count ? chosen : 0; }

function renderRecords() {
  const list = $('records');
  const items = [];
  const count = page.qj_count();
  const stop = tabStop(count);
  for (let record = 0; record < count; record++) {
    const name = stringAt(page.qj_name(record));
    const item = document.createElement('li');
    const button = document.createElement('button');
    button.type = 'button';
    button.draggable = true;
    button.tabIndex = record === stop ? 0 : -1;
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
  $('drag-hint').hidden = count < 2;
  $('usage').textContent = stringAt(page.qj_usage());
}

function hex(rgb) { return '#' + rgb.toString(16).padStart(6, '0'); }

// The editor's canvas: as many device pixels as it is shown with, each pixel a square, a grid
// between them when chosen, and the line or rectangle being drawn over them.
function drawPixels() {
  const canvas = $('pixels');
  const shown = canvas.clientWidth || side * 20;
  const cell = Math.max(1, Math.floor(shown * (window.devicePixelRatio || 1) / side));
  const size = cell * side;
  if (canvas.width !== size) {
    canvas.width = size;
    canvas.height = size;
  }
  const context = canvas.getContext('2d');
  const palette = [];
  for (let k = 0; k < page.qj_entries(chosen); k++) palette.push(hex(page.qj_colour(chosen, k)));
  const shapeAt = new Set(shape.map((p) => p.y * side + p.x));
  for (let y = 0; y < side; y++) {
    for (let x = 0; x < side; x++) {
      context.fillStyle = shapeAt.has(y * side + x) ? palette[ink] : palette[page.qj_index(chosen, x, y)];
      context.fillRect(x * cell, y * cell, cell, cell);
    }
  }
  if ($('grid').checked && cell >= 4) {
    // Light and dark together, so that the grid shows on white pixels and on black ones.
    context.beginPath();
    for (let i = 1; i < side; i++) {
      context.moveTo(i * cell + 0.5, 0);
      context.lineTo(i * cell + 0.5, size);
      context.moveTo(0, i * cell + 0.5);
      context.lineTo(size, i * cell + 0.5);
    }
    context.lineWidth = 1;
    context.strokeStyle = 'rgba(128, 128, 128, 0.75)';
    context.stroke();
  }
  for (const [id, scale] of [['preview-1', 1], ['preview-2', 2]]) {
    const preview = $(id);
    preview.style.width = `${side * scale}px`;
    preview.style.height = `${side * scale}px`;
    draw(preview, chosen);
  }
}

// A mark over the pixel (or a box of pixels from it), inside the frame's edge around the canvas.
function place(mark, pixel, width = 1, height = 1) {
  const cell = `(100% - 2 * var(--edge)) / ${side}`;
  mark.style.left = `calc(var(--edge) + ${pixel.x} * ${cell})`;
  mark.style.top = `calc(var(--edge) + ${pixel.y} * ${cell})`;
  mark.style.width = `calc(${width} * ${cell})`;
  mark.style.height = `calc(${height} * ${cell})`;
}

// What the status line says of a pixel: where it is and its palette entry's colour.
function statusOf(pixel) {
  const name = stringAt(page.qj_entry_name(chosen, page.qj_index(chosen, pixel.x, pixel.y)));
  return withBytes([name], ([n]) => stringAt(page.qj_status(pixel.x, pixel.y, n)));
}

function renderStatus() {
  $('hover').hidden = !hover;
  if (hover) place($('hover'), hover);
  $('selection').hidden = !selection;
  if (selection) place($('selection'), { x: selection.left, y: selection.top }, selection.right - selection.left + 1, selection.bottom - selection.top + 1);
  $('status').textContent = statusOf(hover || cursor);
}

// A record in the editor that its pixels can be painted in.
function painting() { return chosen >= 0 && page.qj_editable(chosen) === 1; }

function renderEditor() {
  const editor = $('editor');
  editor.hidden = chosen < 0;
  if (chosen < 0) return;
  $('chosen-name').textContent = stringAt(page.qj_name(chosen));
  if (document.activeElement !== $('number')) $('number').value = stringAt(page.qj_number(chosen));
  const editable = painting();
  $('marked').hidden = editable;
  $('paint').hidden = !editable;
  $('copy').disabled = !page.qj_rgba(chosen);
  $('earlier').disabled = chosen === 0;
  $('later').disabled = chosen === page.qj_count() - 1;
  if (!editable) return;
  const entries = page.qj_entries(chosen);
  if (entry >= entries) entry = 0;
  if (secondary >= entries) secondary = entries - 1;
  renderCanvas();
  const focusedEntry = document.activeElement && document.activeElement.dataset.entry;
  const stop = focusedEntry !== undefined && Number(focusedEntry) < entries ? Number(focusedEntry) : entry;
  const buttons = [];
  for (let k = 0; k < entries; k++) {
    const button = document.createElement('button');
    button.type = 'button';
    button.className = 'entry';
    button.tabIndex = k === stop ? 0 : -1;
    button.style.background = hex(page.qj_colour(chosen, k));
    button.setAttribute('aria-label', stringAt(page.qj_entry_name(chosen, k)));
    button.setAttribute('aria-pressed', String(k === entry));
    button.dataset.entry = String(k);
    buttons.push(button);
  }
  $('palette').replaceChildren(...buttons);
  $('colour').value = hex(page.qj_colour(chosen, entry));
  if (document.activeElement !== $('hex')) $('hex').value = hex(page.qj_colour(chosen, entry));
  for (const [id, k, key] of [['primary-swatch', entry, 'primary'], ['secondary-swatch', secondary, 'secondary']]) {
    $(id).style.background = hex(page.qj_colour(chosen, k));
    $(id).setAttribute('aria-label', `${text(key)}: ${stringAt(page.qj_entry_name(chosen, k))}`);
  }
}

// Where the focus goes when what had it is gone or disabled: beside it, never to the page.
function keepFocus(focused, key) {
  if (!focused) return;
  // Hidden with its section, an element keeps the focus until the browser next lays the page
  // out, then drops it: taken as lost now.
  const active = document.activeElement;
  const lost = active === document.body || active.disabled || !active.isConnected || active.getClientRects().length === 0;
  if (!lost) return;
  const candidates = [];
  if (key && focused.dataset[key] !== undefined) {
    candidates.push(`[data-${key}="${focused.dataset[key]}"]`, `#${key === 'record' ? 'records' : 'palette'} [tabindex="0"]`);
  }
  if (focused.id === 'earlier') candidates.push('#later');
  if (focused.id === 'later') candidates.push('#earlier');
  if (focused.id === 'undo') candidates.push('#redo');
  if (focused.id === 'redo') candidates.push('#undo');
  candidates.push('#editor:not([hidden]) #pixels', '#records [tabindex="0"]', '#add');
  for (const selector of candidates) {
    const next = document.querySelector(selector);
    if (next && !next.disabled && next.getClientRects().length > 0) {
      next.focus({ preventScroll: true });
      return;
    }
  }
}

// Draws the work again. The records' and the palette's buttons are made anew, so one that had
// the focus hands it on to its successor: the keyboard stays where it was.
function render() {
  const focused = document.activeElement;
  const key = focused && ['record', 'entry'].find((name) => focused.dataset && focused.dataset[name] !== undefined);
  renderRecords();
  renderEditor();
  // Undo and redo are beside the records, for any change, made in the editor or not, and
  // beside the canvas.
  placeUndo();
  renderUndo();
  keepFocus(focused !== document.body ? focused : null, key);
}

// Undo and Redo: beside the records, for any change; on a narrow screen, where the records are
// far above the canvas, beside the canvas while a picture is in the editor.
const narrow = window.matchMedia('(max-width: 60rem)');
function placeUndo() {
  const there = narrow.matches && chosen >= 0 && !$('paint').hidden ? $('undo-place') : $('undo-home');
  if ($('undo').parentElement !== there) there.append($('undo'), $('redo'));
}

// After an edit of the chosen record alone: its tile and the editor, not every record.
function renderChosen() {
  const tile = document.querySelector(`#records [data-record="${chosen}"] canvas`);
  if (!tile) return render();
  draw(tile, chosen);
  $('usage').textContent = stringAt(page.qj_usage());
  renderCanvas();
  renderUndo();
  return undefined;
}

// The editor's canvas, its cursor and its status line.
function renderCanvas() {
  drawPixels();
  place($('cursor'), cursor);
  renderStatus();
}

function renderUndo() {
  $('undo').disabled = at <= 0;
  $('redo').disabled = at >= undoHistory.length - 1;
  renderToolbars();
}

// The tools' keys (each with its tool and its text), the other keys that act on the icon, and
// the keyboard help made from them and the page's texts.
const toolKeys = [['p', 'pencil', 'pencil'], ['g', 'fill', 'fill'], ['G', 'replace', 'replaceColour'], ['i', 'picker', 'picker'],
  ['l', 'line', 'line'], ['r', 'rectangle', 'rectangle'], ['o', 'ellipse', 'ellipse'], ['s', 'select', 'select']];
const actionKeys = [['h', 'flipH', () => turn(0)], ['v', 'flipV', () => turn(1)], ['t', 'rotate', () => turn(2)],
  ['m', 'mirror', () => { $('mirror').checked = !$('mirror').checked; }]];
const saveKey = 's';  // with Ctrl: the data file downloaded

// A key as the help names it: a capital letter is typed with Shift.
function keyName(key) { return key !== key.toLowerCase() ? `Shift+${key}` : key.toUpperCase(); }

function renderTexts() {
  for (const element of document.querySelectorAll('[data-text]')) element.textContent = text(element.dataset.text);
  document.title = text('title');
  $('pixels').setAttribute('aria-label', text('pixels'));
  const named = (keys) => keys.map(([key, , name]) => `${keyName(key)}: ${text(name)}`).join(', ');
  const actions = actionKeys.map(([key, name]) => [key, null, name]);
  const lines = [text('keysEntries'), named(toolKeys), named(actions), text('keysColours'), text('keysShapes'), text('keysSelection'),
    text('keysMove'), text('keysUndo'), text('keysClipboard'), `Ctrl+${keyName(saveKey)}: ${text('saveData')}`, text('keysHelp')];
  $('keys-list').replaceChildren(...lines.map((line) => Object.assign(document.createElement('li'), { textContent: line })));
  renderOffer();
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
  } catch {
    // kept for this visit only
  }
  setLanguage(language);
}

// The editor's tools, at a pixel.
function tool() { return document.querySelector('input[name="tool"]:checked').value; }
function chooseTool(name) {
  document.querySelector(`input[name="tool"][value="${name}"]`).checked = true;
  toolChosen();
}

// Another tool than Select drops the selection.
function toolChosen() {
  if (tool() !== 'select') dropSelection();
}

// The entry a stroke paints with: the primary colour, or the secondary one with the right button
// or (for a finger) the toggle, but not both.
function inkOf(right) { return right !== $('secondary-paint').checked ? secondary : entry; }
function drawingShape() { return ['line', 'rectangle', 'ellipse'].includes(tool()); }
// A rectangle or an ellipse is filled when the box says so or Shift is held.
function filled(event) { return $('filled').checked || event.shiftKey; }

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

// The box of pixels between a and b, corners included.
function boxOf(a, b) {
  return { left: Math.min(a.x, b.x), right: Math.max(a.x, b.x), top: Math.min(a.y, b.y), bottom: Math.max(a.y, b.y) };
}

// Whether a pixel of the box is in the ellipse fitted to it: its centre inside the ellipse
// through the box's outer edges.
function inEllipse({ left, right, top, bottom }, x, y) {
  const [rx, ry] = [(right - left + 1) / 2, (bottom - top + 1) / 2];
  const [dx, dy] = [(x - (left + right) / 2) / rx, (y - (top + bottom) / 2) / ry];
  return x >= left && x <= right && y >= top && y <= bottom && dx * dx + dy * dy <= 1;
}

// The pixels of the line, the rectangle or the ellipse from a to b, and their mirror images when
// Mirror is on. An ellipse's outline is its pixels beside one outside it.
function shapeOf(a, b, isFilled) {
  let pixels = [];
  if (tool() === 'line') {
    pixels = [a, ...lineTo(a, b)];
  } else {
    const box = boxOf(a, b);
    const inside = tool() === 'ellipse' ? (x, y) => inEllipse(box, x, y)
      : (x, y) => x >= box.left && x <= box.right && y >= box.top && y <= box.bottom;
    for (let y = box.top; y <= box.bottom; y++) {
      for (let x = box.left; x <= box.right; x++) {
        const edge = !inside(x - 1, y) || !inside(x + 1, y) || !inside(x, y - 1) || !inside(x, y + 1);
        if (inside(x, y) && (isFilled || edge)) pixels.push({ x, y });
      }
    }
  }
  return $('mirror').checked ? pixels.concat(pixels.map(({ x, y }) => ({ x: side - 1 - x, y }))) : pixels;
}

// A pixel painted, and its mirror image across the middle when Mirror is on.
function paint(x, y, k) {
  page.qj_paint(chosen, x, y, k);
  if ($('mirror').checked) page.qj_paint(chosen, side - 1 - x, y, k);
}

// The chosen record's palette entries, pixel by pixel, rows from the top.
function indices() {
  const all = [];
  for (let y = 0; y < side; y++) for (let x = 0; x < side; x++) all.push(page.qj_index(chosen, x, y));
  return all;
}

// What change does to the pixels, done again at their mirror images when Mirror is on.
function mirrored(change) {
  const before = $('mirror').checked ? indices() : null;
  change();
  if (!before) return;
  indices().forEach((k, at) => {
    if (k !== before[at]) page.qj_paint(chosen, side - 1 - at % side, Math.floor(at / side), k);
  });
}

// A line or rectangle started at a pixel, shown to where it goes, finished or dropped.
function startShape(at, event) {
  anchor = at;
  showShape(at, event);
}

function showShape(end, event) {
  shape = shapeOf(anchor, end, filled(event));
  renderChosen();
}

function finishShape(end, isFilled) {
  for (const pixel of shapeOf(anchor, end, isFilled)) page.qj_paint(chosen, pixel.x, pixel.y, ink);
  commit();
  dropShape();
}

function dropShape() {
  anchor = null;
  shape = [];
  renderChosen();
}

// The pencil stroke carried on to the pixel under the pointer (null when it is off the
// pixels), every pixel on its way painted.
function strokeTo(pixel) {
  if (pixel && last) {
    if (pixel.x === last.x && pixel.y === last.y) return;
    for (const between of lineTo(last, pixel).slice(0, -1)) paint(between.x, between.y, ink);
  }
  last = pixel;  // off the pixels, the stroke starts again where the pointer comes back
  if (pixel) apply(pixel.x, pixel.y);
}

// A pencil stroke ended (the pointer or Space let go): one change.
function endStroke() {
  stroke = false;
  commit();
  renderChosen();
}

// A pixel's tool at x, y: for the pencil the first pixel of a stroke, kept as a change when the
// stroke ends; the others each one change.
function apply(x, y) {
  cursor = { x, y };
  const chosenTool = tool();
  if (chosenTool === 'picker') {
    entry = page.qj_index(chosen, x, y);
    render();
    return;
  }
  if (chosenTool === 'fill') mirrored(() => page.qj_fill(chosen, x, y, ink));
  else if (chosenTool === 'replace') mirrored(() => page.qj_replace_colour(chosen, page.qj_index(chosen, x, y), ink));
  else paint(x, y, ink);
  if (!stroke) commit();
  renderChosen();
}

// Select: a box dragged out, or, pressed inside the box, its pixels moved, the secondary colour
// left where they were. A move is one change, made when the pointer lets go; meanwhile the
// record holds the pixels where they are shown.
function inside(box, { x, y }) { return !!box && x >= box.left && x <= box.right && y >= box.top && y <= box.bottom; }

function fillBox(box, k) {
  for (let y = box.top; y <= box.bottom; y++) for (let x = box.left; x <= box.right; x++) page.qj_paint(chosen, x, y, k);
}

function startSelecting(pixel) {
  if (inside(selection, pixel)) {
    moving = { from: pixel, before: indices(), box: selection };
    return;
  }
  selecting = pixel;
  selection = boxOf(pixel, pixel);
  renderStatus();
}

function dragSelection(pixel) {
  if (selecting) {
    selection = boxOf(selecting, pixel);
    renderStatus();
    return;
  }
  const { from, before, box } = moving;
  // Kept inside the picture.
  const dx = Math.min(side - 1 - box.right, Math.max(-box.left, pixel.x - from.x));
  const dy = Math.min(side - 1 - box.bottom, Math.max(-box.top, pixel.y - from.y));
  if (selection.left === box.left + dx && selection.top === box.top + dy) return;
  before.forEach((k, at) => page.qj_paint(chosen, at % side, Math.floor(at / side), k));
  fillBox(box, secondary);
  for (let y = box.top; y <= box.bottom; y++) {
    for (let x = box.left; x <= box.right; x++) page.qj_paint(chosen, x + dx, y + dy, before[y * side + x]);
  }
  selection = { left: box.left + dx, right: box.right + dx, top: box.top + dy, bottom: box.bottom + dy };
  renderChosen();
}

function dropSelection() {
  selection = null;
  selecting = null;
  moving = null;
  if (painting()) renderStatus();
}

// The selection filled with the secondary colour (Delete; and Ctrl+X after the copy): one change.
function clearSelection() {
  fillBox(selection, secondary);
  commit();
  renderChosen();
}

function pixelOf(event) {
  const box = $('pixels').getBoundingClientRect();
  const x = Math.floor((event.clientX - box.left) / box.width * side);
  const y = Math.floor((event.clientY - box.top) / box.height * side);
  return x >= 0 && y >= 0 && x < side && y < side ? { x, y } : null;
}

function announce() { $('announce').textContent = statusOf(cursor); }

// On a narrow screen the editor is below the records: a record chosen brings it into view, its
// painting part (as tall as the window) whole where it can be painted in.
function choose(record) {
  if (record !== chosen) dropSelection();
  chosen = record;
  render();
  if (narrow.matches) $(painting() ? 'paint' : 'editor').scrollIntoView({ block: 'start' });
}

// Picture files from the clipboard or a drop: replacing the chosen icon (one picture) or added.
async function takePictures(files, replace) {
  if (replace && chosen >= 0 && files.length === 1) await replaceFile(files[0]);
  else await addFiles(files);
}

// The pictures on the clipboard, read with the browser's leave.
async function clipboardPictures() {
  const files = [];
  for (const item of await navigator.clipboard.read()) {
    const type = item.types ? item.types.find((t) => t.startsWith('image/')) : null;
    if (type) files.push(new File([await item.getType(type)], 'pasted.png'));
  }
  return files;
}

// The selection's pixels on the clipboard as a PNG, encoded by the browser.
async function copySelection() {
  const { left, top, right, bottom } = selection;
  const [width, height] = [right - left + 1, bottom - top + 1];
  const all = new Uint8ClampedArray(page.memory.buffer, page.qj_rgba(chosen), side * side * 4);
  const image = new ImageData(width, height);
  for (let y = 0; y < height; y++) image.data.set(all.subarray(((top + y) * side + left) * 4, ((top + y) * side + right + 1) * 4), y * width * 4);
  const canvas = document.createElement('canvas');
  canvas.width = width;
  canvas.height = height;
  canvas.getContext('2d').putImageData(image, 0, 0);
  const blob = new Promise((resolve) => canvas.toBlob(resolve, 'image/png'));
  try {
    await navigator.clipboard.write([new ClipboardItem({ 'image/png': blob })]);
  } catch {
    tell(text('copyRefused'), 'editor');
    return false;
  }
  return true;
}

async function copyChosen() {
  const at = chosen >= 0 ? page.qj_png(chosen) : 0;
  if (!at) return;
  const blob = new Blob([bytesAt(at)], { type: 'image/png' });
  try {
    await navigator.clipboard.write([new ClipboardItem({ 'image/png': blob })]);
  } catch {
    tell(text('copyRefused'), 'editor');
  }
}

function moveRecord(from, to) {
  if (from === to || from < 0 || to < 0) return;
  page.qj_move(from, to);
  changedTo(to);
}

// Arrow keys inside a group of buttons with one Tab stop: Left and Right by one, Up and Down by
// a row of them as they are laid out, Home and End to the ends.
function roving(container, event) {
  const buttons = [...container.querySelectorAll('button')];
  const from = buttons.indexOf(event.target);
  if (from < 0) return false;
  const top = buttons[0].offsetTop;
  const row = Math.max(1, buttons.filter((b) => b.offsetTop === top).length);
  const step = { ArrowLeft: -1, ArrowRight: 1, ArrowUp: -row, ArrowDown: row }[event.key];
  let to = event.key === 'Home' ? 0 : event.key === 'End' ? buttons.length - 1 : step !== undefined ? from + step : -1;
  if (to < 0 || to >= buttons.length) return event.key in { ArrowLeft: 1, ArrowRight: 1, ArrowUp: 1, ArrowDown: 1 };
  for (const button of buttons) button.tabIndex = -1;
  buttons[to].tabIndex = 0;
  buttons[to].focus();
  return true;
}

// The toolbars (role=toolbar): one Tab stop each, the last control focused in it or the first
// one enabled, Left and Right (Home and End) to the others.
const toolbarControls = 'button, input';

function controlsOf(toolbar) {
  return [...toolbar.querySelectorAll(toolbarControls)].filter((control) => !control.disabled);
}

// Each toolbar's one Tab stop kept on a control that can take the focus.
function renderToolbars() {
  for (const toolbar of document.querySelectorAll('[role="toolbar"]')) {
    const controls = controlsOf(toolbar);
    const stop = controls.find((control) => control.tabIndex === 0) || controls[0];
    for (const control of toolbar.querySelectorAll(toolbarControls)) control.tabIndex = control === stop ? 0 : -1;
  }
}

function setUpToolbars() {
  for (const toolbar of document.querySelectorAll('[role="toolbar"]')) {
    toolbar.addEventListener('focusin', (event) => {
      if (!event.target.matches(toolbarControls)) return;
      for (const control of toolbar.querySelectorAll(toolbarControls)) control.tabIndex = control === event.target ? 0 : -1;
    });
    toolbar.addEventListener('keydown', (event) => {
      const controls = controlsOf(toolbar);
      const from = controls.indexOf(event.target);
      const step = { ArrowLeft: -1, ArrowRight: 1 }[event.key];
      if (from < 0 || (step === undefined && event.key !== 'Home' && event.key !== 'End')) return;
      const to = event.key === 'Home' ? 0 : event.key === 'End' ? controls.length - 1 : (from + step + controls.length) % controls.length;
      controls[to].focus();
      event.preventDefault();
    });
  }
  renderToolbars();
}

// The work kept by tabs that are gone (not seen alive for a while), newest first: each offered
// in turn until it is restored or discarded.
function keptOffers() {
  const found = [];
  try {
    const now = Date.now();
    for (let i = 0; i < localStorage.length; i++) {
      const key = localStorage.key(i);
      if (!key.startsWith(storagePrefix)) continue;
      const alive = Number(localStorage.getItem(alivePrefix + key.slice(storagePrefix.length)) || 0);
      if (now - alive > aliveEvery * 3) found.push(key);
    }
    found.sort((a, b) => JSON.parse(localStorage.getItem(b)).time - JSON.parse(localStorage.getItem(a)).time);
  } catch {
    // no storage, or work kept in another form: nothing offered
  }
  return found;
}

function renderOffer() {
  $('restore').hidden = offers.length === 0;
  $('restore-question').textContent = offers.length > 1 ? textNumber('restoreSeveral', offers.length) : text('restore');
}

function answerOffer(restore) {
  const key = offers.shift();
  try {
    if (restore) {
      const steps = JSON.parse(localStorage.getItem(key)).steps.map((step) => encoder.encode(step));
      if (withBytes([steps[steps.length - 1]], ([p, n]) => page.qj_restore(p, n))) {
        // The kept steps after this tab's own, so that Undo goes back through both.
        const before = chosen;
        chosen = -1;
        undoHistory = undoHistory.slice(0, at + 1).concat(steps.map((step) => ({ state: step, before, after: -1 })));
        if (undoHistory.length > historyMost) undoHistory = undoHistory.slice(undoHistory.length - historyMost);
        at = undoHistory.length - 1;
      }
    }
    localStorage.removeItem(key);
  } catch {
    // storage gone meanwhile: nothing more to restore
  }
  keep();
  renderOffer();
  render();
  if (offers.length === 0 && document.activeElement === document.body) $('open').focus();
}

// This tab's name, kept for its reloads, and its signs of life, by which the work of tabs that
// are gone is told from the work of tabs still open.
function setUpTab() {
  try {
    tab = sessionStorage.getItem(tabKey) || '';
    if (!tab) {
      tab = `${Date.now().toString(36)}-${Math.random().toString(36).slice(2)}`;
      sessionStorage.setItem(tabKey, tab);
    }
    // This tab's own work from before a reload is offered as any other's: under a name of its own.
    const own = localStorage.getItem(storagePrefix + tab);
    if (own) {
      localStorage.setItem(`${storagePrefix}${tab}-${Date.now().toString(36)}`, own);
      localStorage.removeItem(storagePrefix + tab);
    }
    const alive = () => {
      try {
        localStorage.setItem(alivePrefix + tab, String(Date.now()));
      } catch {
        // storage full meanwhile: this tab's work is seen as a gone tab's, and offered back
      }
    };
    alive();
    setInterval(alive, aliveEvery);
    window.addEventListener('pagehide', () => localStorage.removeItem(alivePrefix + tab));
    window.addEventListener('pageshow', alive);
  } catch {
    tab = tab || 'tab';
  }
}

// The work kept by tabs that are gone, offered back; and leaving with changes not downloaded
// asks first.
function setUpRestore() {
  offers = keptOffers();
  $('restore-yes').addEventListener('click', () => answerOffer(true));
  $('restore-no').addEventListener('click', () => answerOffer(false));
  window.addEventListener('beforeunload', (event) => {
    if (undoHistory.length > 0 && changed()) {
      event.preventDefault();
      event.returnValue = '';
    }
  });
}

// A file chooser handing what is chosen to take, then emptied, so that the same file can be
// chosen again.
function whenChosen(id, take) {
  $(id).addEventListener('change', (event) => {
    take([...event.target.files]);
    event.target.value = '';
  });
}

function setUpFileInputs() {
  whenChosen('open', (files) => files.length > 0 && working(() => openFile(files[0])));
  whenChosen('add', (files) => working(() => addFiles(files)));
  whenChosen('replace', (files) => files.length > 0 && working(() => replaceFile(files[0])));
  whenChosen('import-palette', (files) => files.length > 0 && working(() => importPalette(files[0])));
}

// Dropped on the page: pictures are added (several at once), a data file is opened; a record
// dragged onto another takes its place.
const recordType = 'application/x-qjbmp-record';

function setUpDrops() {
  document.addEventListener('dragover', (event) => event.preventDefault());
  document.addEventListener('drop', (event) => {
    event.preventDefault();
    if (event.dataTransfer.types.includes(recordType)) {
      const target = event.target.closest && event.target.closest('#records button');
      if (target) moveRecord(Number(event.dataTransfer.getData(recordType)), Number(target.dataset.record));
      return;
    }
    const files = [...event.dataTransfer.files];
    if (files.length > 0) working(() => takeDropped(files));
  });
  onButton('records', 'dragstart', (button, event) => {
    event.dataTransfer.setData(recordType, button.dataset.record);
    event.dataTransfer.effectAllowed = 'move';
  });
}

// Files dropped: the pictures among them added, else the first opened as a data file.
async function takeDropped(files) {
  const pictures = [];
  for (const file of files) {
    const data = await readPicture(file);
    if (withBytes([data], ([p, n]) => page.qj_is_picture(p, n))) pictures.push(file);
  }
  if (pictures.length === 0) await openFile(files[0]);
  else await addFiles(pictures);
}

// An event of type on one of the buttons inside the element id, handed to act with the button.
function onButton(id, type, act) {
  $(id).addEventListener(type, (event) => {
    const button = event.target.closest('button');
    if (button) act(button, event);
  });
}

// The records and the palette: a button clicked chooses, the arrow keys move inside each.
function setUpLists() {
  onButton('records', 'click', (button) => choose(Number(button.dataset.record)));
  onButton('palette', 'click', (button) => {
    entry = Number(button.dataset.entry);
    render();
  });
  // A right click makes the entry the secondary colour.
  onButton('palette', 'contextmenu', (button, event) => {
    event.preventDefault();
    secondary = Number(button.dataset.entry);
    render();
  });
  for (const id of ['records', 'palette']) {
    $(id).addEventListener('keydown', (event) => {
      if (roving($(id), event)) event.preventDefault();
    });
  }
}

// A record made (its place, or -1 when refused) by make, chosen; a refusal shown at place.
function addMade(make, place) {
  const made = make();
  if (made < 0) tell(refusal(), place);
  else changedTo(made);
}

// The buttons for the records: made, copied, deleted, moved, renumbered; undo and redo.
function setUpRecordButtons() {
  $('new').addEventListener('click', () => addMade(() => page.qj_new(), 'records'));
  $('duplicate').addEventListener('click', () => addMade(() => page.qj_duplicate(chosen), 'editor'));
  $('download-icon').addEventListener('click', () => download(page.qj_bitmap(chosen), stringAt(page.qj_name(chosen)), 'editor'));
  $('copy').addEventListener('click', () => copyChosen());
  $('paste').addEventListener('click', () => working(async () => {
    let files;
    try {
      files = await clipboardPictures();
    } catch {
      tell(text('pasteRefused'), 'records');
      return;
    }
    if (files.length > 0) await takePictures(files.slice(0, 1), true);
    else tell(text('pasteNone'), 'records');
  }));
  $('delete').addEventListener('click', () => {
    page.qj_delete(chosen);
    changedTo(Math.min(chosen, page.qj_count() - 1));
  });
  for (const [id, step] of [['earlier', -1], ['later', 1]]) {
    $(id).addEventListener('click', () => moveRecord(chosen, chosen + step));
  }
  $('renumber-form').addEventListener('submit', (event) => {
    event.preventDefault();
    const done = withBytes([$('number').value], ([number]) => page.qj_renumber(chosen, number));
    tried(done ? '' : refusal(), 'editor');
  });
  $('undo').addEventListener('click', () => goTo(at - 1));
  $('redo').addEventListener('click', () => goTo(at + 1));
  narrow.addEventListener('change', () => placeUndo());
}

// The work downloaded as the module made it (which: 0 the data file, 1 the zip of bitmaps, 2
// the sheet); a refusal shown beside the buttons, the one before cleared once it is.
function save(made, which) {
  const done = download(made, stringAt(page.qj_file_name(which)));
  if (done) tell('');
  return done;
}

function setUpSaving() {
  $('save-data').addEventListener('click', () => {
    if (save(page.qj_save_data($('crlf').checked ? 1 : 0), 0)) {
      saved = state();
      keep();
    }
  });
  $('save-zip').addEventListener('click', () => save(page.qj_save_zip(), 1));
  $('save-sheet').addEventListener('click', () => save(page.qj_save_sheet(), 2));
}

// The pointer on the editor's canvas: the tool used where it goes down, a pencil stroke or a
// line or rectangle drawn while it moves, finished where it comes up.
function setUpPointer() {
  const pixels = $('pixels');
  // The right button paints with the secondary colour: no menu over the pixels.
  pixels.addEventListener('contextmenu', (event) => event.preventDefault());
  pixels.addEventListener('pointerdown', (event) => {
    // The main button (a finger, a pen's tip) paints, the right one with the secondary colour.
    const pixel = event.button === 0 || event.button === 2 ? pixelOf(event) : null;
    if (!pixel) return;
    pixels.focus({ preventScroll: true });
    pixels.setPointerCapture(event.pointerId);
    pointerDown = true;
    ink = inkOf(event.button === 2);
    if (event.altKey) {
      // The colour picked as the primary colour, the tool kept.
      entry = page.qj_index(chosen, pixel.x, pixel.y);
      render();
      return;
    }
    if (tool() === 'select') {
      startSelecting(pixel);
      return;
    }
    if (drawingShape()) {
      startShape(pixel, event);
      return;
    }
    stroke = tool() === 'pencil';
    last = pixel;
    apply(pixel.x, pixel.y);
  });
  pixels.addEventListener('pointermove', (event) => {
    const pixel = pixelOf(event);
    hoverOver(pixel);
    if (anchor && pixel) showShape(pixel, event);
    else if (stroke) strokeTo(pixel);
    else if ((selecting || moving) && pixel) dragSelection(pixel);
  });
  pixels.addEventListener('pointerleave', () => {
    hover = null;
    if (painting()) renderStatus();
  });
  const pointerUp = (event) => {
    if (anchor) finishShape(pixelOf(event) || shape[shape.length - 1] || anchor, filled(event));
    else if (stroke) endStroke();
    else if (moving) commit();
    selecting = null;
    moving = null;
    pointerDown = false;
    if (toldLater) tell(...toldLater.splice(0));
    toldLater = null;
  };
  pixels.addEventListener('pointerup', pointerUp);
  pixels.addEventListener('pointercancel', pointerUp);
}

// The pixel under the pointer (null off the pixels), named in the status line.
function hoverOver(pixel) {
  if (same([hover && hover.x, hover && hover.y], [pixel && pixel.x, pixel && pixel.y])) return;
  hover = pixel;
  renderStatus();
}

// The keyboard on the editor's canvas: arrows move the cursor, Space or Enter uses the tool
// there; Space held while the cursor moves is one pencil stroke. A line or a rectangle goes
// from where Space or Enter was first pressed to where it is pressed again.
const arrows = { ArrowLeft: [-1, 0], ArrowRight: [1, 0], ArrowUp: [0, -1], ArrowDown: [0, 1] };

function setUpPixelKeys() {
  const pixels = $('pixels');
  let spaceHeld = false;
  pixels.addEventListener('keydown', (event) => {
    if (arrows[event.key]) moveCursor(arrows[event.key], event, spaceHeld && stroke);
    else if (event.key === ' ' || event.key === 'Enter') {
      if (!event.repeat && useAtCursor(event)) spaceHeld = true;
    } else if (event.key === 'Escape' && anchor) dropShape();
    else return;
    event.preventDefault();
  });
  const spaceUp = () => {
    if (spaceHeld) {
      spaceHeld = false;
      endStroke();
    }
  };
  pixels.addEventListener('keyup', (event) => {
    if (event.key === ' ') spaceUp();
  });
  pixels.addEventListener('blur', spaceUp);
}

// The cursor moved by an arrow key ([dx, dy]), kept inside the picture: a line or rectangle
// being drawn follows it, a stroke paints where it comes.
function moveCursor([dx, dy], event, stroking) {
  cursor = { x: Math.min(side - 1, Math.max(0, cursor.x + dx)), y: Math.min(side - 1, Math.max(0, cursor.y + dy)) };
  if (anchor) shape = shapeOf(anchor, cursor, filled(event));
  if (stroking) paint(cursor.x, cursor.y, ink);
  renderChosen();
  announce();
}

// Space or Enter at the cursor: a line or rectangle started or finished there, or the tool used
// there. True when Space starts a pencil stroke, which lasts while it is held.
function useAtCursor(event) {
  let held = false;
  ink = inkOf(false);
  if (drawingShape()) {
    if (anchor) finishShape(cursor, filled(event));
    else startShape(cursor, event);
  } else {
    held = event.key === ' ' && tool() === 'pencil';
    if (held) stroke = true;
    apply(cursor.x, cursor.y);
  }
  announce();
  return held;
}

// The editor's other controls: the grid, the turns, the palette entry's colour; and the canvas
// drawn again when its size changes.
function setUpEditor() {
  $('grid').addEventListener('change', () => drawPixels());
  // Drawn again in the next frame, not inside the observer: a new canvas size may change the
  // layout it observes, which browsers report as an error ("ResizeObserver loop").
  let redrawing = false;
  new ResizeObserver(() => {
    if (redrawing) return;
    redrawing = true;
    requestAnimationFrame(() => {
      redrawing = false;
      if (painting()) drawPixels();
    });
  }).observe($('pixels'));
  onButton('turns', 'click', (button) => turn(Number(button.dataset.turn)));
  for (const radio of document.querySelectorAll('input[name="tool"]')) radio.addEventListener('change', () => toolChosen());
  $('hex').addEventListener('change', (event) => {
    const typed = event.target.value.trim().match(/^#?([0-9a-f]{6})$/i);
    if (!typed) {
      event.target.value = hex(page.qj_colour(chosen, entry));
      tell(text('hexInvalid'), 'editor');
      return;
    }
    page.qj_set_colour(chosen, entry, parseInt(typed[1], 16));
    tried('', 'editor');
  });
  $('export-palette').addEventListener('click', () => exportPalette());
  $('colour').addEventListener('input', (event) => {
    page.qj_set_colour(chosen, entry, parseInt(event.target.value.slice(1), 16));
    render();
  });
  $('colour').addEventListener('change', () => commit());
}

// A turn of the chosen icon (qj_transform's how): one change.
function turn(how) {
  page.qj_transform(chosen, how);
  commit();
  renderChosen();
}

// A palette file's colours (0xrrggbb each), in its order: a GIMP palette (.gpl), a JASC one
// (.pal), or a .hex file of one RRGGBB a line; none for a file that is none of these.
function paletteColours(file) {
  const lines = file.split(/\r?\n/).map((line) => line.trim());
  const colours = [];
  const rgb = (match) => (match.slice(1, 4).every((c) => Number(c) <= 255) ? colours.push(match.slice(1, 4).reduce((all, c) => all * 256 + Number(c), 0)) : colours.push(-1));
  if (/^GIMP Palette$/i.test(lines[0])) {
    // Colour lines ("R G B name"), among its name, columns and comments.
    for (const line of lines.slice(1)) {
      const match = line.match(/^(\d+)\s+(\d+)\s+(\d+)(?:\s|$)/);
      if (match) rgb(match);
    }
  } else if (lines[0] === 'JASC-PAL') {
    // A version line and a count, then "R G B" lines.
    for (const line of lines.slice(3).filter((l) => l !== '')) {
      const match = line.match(/^(\d+)\s+(\d+)\s+(\d+)$/);
      if (!match) return [];
      rgb(match);
    }
  } else {
    for (const line of lines.filter((l) => l !== '')) {
      const match = line.match(/^#?([0-9a-f]{6})$/i);
      if (!match) return [];
      colours.push(parseInt(match[1], 16));
    }
  }
  return colours.includes(-1) ? [] : colours;
}

const paletteReadMost = 1 << 16;  // more than any palette of a few hundred colours

// A palette file's first colours set into the chosen icon's palette, its pixels keeping their
// entries: one change.
async function importPalette(file) {
  const colours = paletteColours(decoder.decode(await read(file, paletteReadMost)));
  if (colours.length === 0) {
    tell(textWith('paletteRefused', file.name), 'editor');
    return;
  }
  colours.slice(0, page.qj_entries(chosen)).forEach((rgb, k) => page.qj_set_colour(chosen, k, rgb));
  tried('', 'editor');
}

// The chosen icon's palette downloaded as a GIMP palette, each entry named by its number.
function exportPalette() {
  const stem = stringAt(page.qj_stem(chosen));
  const lines = ['GIMP Palette', `Name: ${stem}`, 'Columns: 4', '#'];
  for (let k = 0; k < page.qj_entries(chosen); k++) {
    const rgb = page.qj_colour(chosen, k);
    const channels = [rgb >> 16, (rgb >> 8) & 255, rgb & 255].map((c) => String(c).padStart(3));
    lines.push(`${channels.join(' ')}\t${k}`);
  }
  downloadBytes(encoder.encode(lines.join('\n') + '\n'), `${stem}.gpl`, 'editor');
}

function showKeys(show) {
  $('keys').hidden = !show;
  $('keys-button').setAttribute('aria-expanded', String(show));
  if (show) $('keys').scrollIntoView({ block: 'nearest' });
}

// Where a key or a paste is the field's, not the page's.
function typing(target) { return target.matches('input[type="text"], input:not([type]), select, textarea'); }

// The page's keys, wherever the focus is (but in a field): undo, redo and copy with Ctrl (or
// Cmd), the palette entries and the tools, ? for the keyboard help; and a picture pasted.
function setUpKeys() {
  $('keys-button').addEventListener('click', () => showKeys($('keys').hidden));
  $('keys-close').addEventListener('click', () => {
    showKeys(false);
    $('keys-button').focus();
  });
  document.addEventListener('keydown', (event) => {
    if (typing(event.target) || event.altKey) return;
    if (event.ctrlKey || event.metaKey ? shortcut(event) : pageKey(event)) event.preventDefault();
  });
  // A picture pasted (Ctrl+V) replaces the chosen icon, or is added when none is chosen.
  document.addEventListener('paste', (event) => {
    if (typing(event.target)) return;
    const files = [...event.clipboardData.files].filter((file) => file.type.startsWith('image/'));
    if (files.length === 0) return;
    event.preventDefault();
    working(() => takePictures(files.slice(0, 1), true));
  });
}

// A key with Ctrl (or Cmd) pressed; true when it is the page's.
function shortcut(event) {
  const key = event.key.toLowerCase();
  if (key === 'z' && !event.shiftKey) goTo(at - 1);
  else if (key === 'y' || (key === 'z' && event.shiftKey)) goTo(at + 1);
  else if (key === 'c' && selection && painting()) copySelection();
  else if (key === 'c' && chosen >= 0 && !window.getSelection().toString()) copyChosen();
  else if (key === 'x' && selection && painting()) copySelection().then((copied) => copied && clearSelection());
  else if (key === saveKey) $('save-data').click();
  else return false;
  return true;
}

// A key alone; true when it is the page's.
function pageKey(event) {
  if (event.key === '?') showKeys($('keys').hidden);
  else if (painting() && /^[0-9a-f]$/.test(event.key) && parseInt(event.key, 16) < page.qj_entries(chosen)) {
    entry = parseInt(event.key, 16);
    render();
  } else if (painting() && toolKeys.some(([key]) => key === event.key)) {
    chooseTool(toolKeys.find(([key]) => key === event.key)[1]);
  } else if (painting() && actionKeys.some(([key]) => key === event.key)) {
    actionKeys.find(([key]) => key === event.key)[2]();
  } else if (painting() && event.key.toLowerCase() === 'x') {
    [entry, secondary] = [secondary, entry];
    render();
  } else if (painting() && event.key === 'Delete' && selection) {
    clearSelection();
  } else if (event.key === 'Escape' && !$('keys').hidden) {
    showKeys(false);
  } else if (event.key === 'Escape' && selection) {
    dropSelection();
  } else {
    return false;
  }
  return true;
}

// The language chosen on the page, else the browser's, and the choice.
function setUpLanguage() {
  $('language').addEventListener('change', (event) => chooseLanguage(event.target.value));
  let language = navigator.language.toLowerCase().startsWith('ja') ? 'ja' : 'en';
  try {
    language = localStorage.getItem(languageKey) || language;
  } catch {
    // no storage: the browser's language
  }
  setLanguage(language);
}

function setUp() {
  side = page.qj_side();
  setUpTab();
  setUpRestore();
  setUpFileInputs();
  setUpDrops();
  setUpLists();
  setUpRecordButtons();
  setUpSaving();
  setUpPointer();
  setUpPixelKeys();
  setUpEditor();
  setUpKeys();
  setUpToolbars();
  // The work as the page opens, with nothing to download.
  saved = state();
  commit();
  setUpLanguage();
}

// Without the module (a browser without WebAssembly, or one that refused it) the page says so,
// in both its languages, as it does without JavaScript.
load().then((exports) => {
  page = exports;
  setUp();
}).catch(() => {
  $('failed').hidden = false;
  document.querySelector('main').hidden = true;
});
