// The editor: its canvas, the tools that paint on it, the selection, the turns.

// The editor's canvas: as many device pixels as it is shown with, each pixel a square, a grid
// between them when chosen, and the shape being drawn over them.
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
// through the box's outer edges, or the pixel in the row or column (two, for an even size)
// through the box's middle, so that the shape reaches every side of the box even where it is
// long and 2 pixels thin.
function inEllipse({ left, right, top, bottom }, x, y) {
  if (x < left || x > right || y < top || y > bottom) return false;
  if (Math.abs(2 * x - left - right) <= 1 || Math.abs(2 * y - top - bottom) <= 1) return true;
  const [rx, ry] = [(right - left + 1) / 2, (bottom - top + 1) / 2];
  const [dx, dy] = [(x - (left + right) / 2) / rx, (y - (top + bottom) / 2) / ry];
  return dx * dx + dy * dy <= 1;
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

// A line, rectangle or ellipse started at a pixel, shown to where it goes, finished or dropped.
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

// The pointer on the editor's canvas: the tool used where it goes down, a pencil stroke or a
// shape drawn while it moves, finished where it comes up.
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
    event.target.value = hex(page.qj_colour(chosen, entry));  // as the field shows every colour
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
