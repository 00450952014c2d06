// The records: their list, chosen, moved, made and deleted; the page drawn again.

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
  if ($('undo').parentElement === there) return;
  there.append($('undo'), $('redo'));
  renderToolbars();  // each toolbar's one Tab stop among what it now holds
}

function renderUndo() {
  $('undo').disabled = at <= 0;
  $('redo').disabled = at >= undoHistory.length - 1;
  renderToolbars();
}

// On a narrow screen the editor is below the records: a record chosen brings it into view, its
// painting part (as tall as the window) whole where it can be painted in.
function choose(record) {
  if (record !== chosen) dropSelection();
  chosen = record;
  render();
  if (narrow.matches) $(painting() ? 'paint' : 'editor').scrollIntoView({ block: 'start' });
}

function moveRecord(from, to) {
  if (from === to || from < 0 || to < 0) return;
  page.qj_move(from, to);
  changedTo(to);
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
