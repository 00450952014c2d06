// The keyboard: the page's keys, the canvas's keys, the groups of buttons with one Tab stop.

// The tools' keys (each with its tool and its text), the other keys that act on the icon, and
// the keyboard help made from them and the page's texts.
const toolKeys = [['p', 'pencil', 'pencil'], ['g', 'fill', 'fill'], ['G', 'replace', 'replaceColour'], ['i', 'picker', 'picker'],
  ['l', 'line', 'line'], ['r', 'rectangle', 'rectangle'], ['o', 'ellipse', 'ellipse'], ['s', 'select', 'select']];
const actionKeys = [['h', 'flipH', () => turn(0)], ['v', 'flipV', () => turn(1)], ['t', 'rotate', () => turn(2)],
  ['m', 'mirror', () => { $('mirror').checked = !$('mirror').checked; }]];
const saveKey = 's';  // with Ctrl: the data file downloaded

// A key as the help names it: a capital letter is typed with Shift.
function keyName(key) { return key !== key.toLowerCase() ? `Shift+${key}` : key.toUpperCase(); }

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

// The keyboard on the editor's canvas: arrows move the cursor, Space or Enter uses the tool
// there; Space held while the cursor moves is one pencil stroke. A line, a rectangle or an
// ellipse goes from where Space or Enter was first pressed to where it is pressed again.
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

// The cursor moved by an arrow key ([dx, dy]), kept inside the picture: a shape being drawn
// follows it, a stroke paints where it comes.
function moveCursor([dx, dy], event, stroking) {
  cursor = { x: Math.min(side - 1, Math.max(0, cursor.x + dx)), y: Math.min(side - 1, Math.max(0, cursor.y + dy)) };
  if (anchor) shape = shapeOf(anchor, cursor, filled(event));
  if (stroking) paint(cursor.x, cursor.y, ink);
  renderChosen();
  announce();
}

// Space or Enter at the cursor: a shape started or finished there, or the tool used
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

function showKeys(show) {
  $('keys').hidden = !show;
  $('keys-button').setAttribute('aria-expanded', String(show));
  if (show) $('keys').scrollIntoView({ block: 'nearest' });
}

// Where a key or a paste is the field's, not the page's.
function typing(target) { return target.matches('input[type="text"], input:not([type]), select, textarea'); }

// The page's keys, wherever the focus is (but in a field, whose keys are its own, Ctrl+S
// aside): undo, redo, copy and save with Ctrl (or Cmd), the palette entries and the tools, ?
// for the keyboard help; and a picture pasted.
function setUpKeys() {
  $('keys-button').addEventListener('click', () => showKeys($('keys').hidden));
  $('keys-close').addEventListener('click', () => {
    showKeys(false);
    $('keys-button').focus();
  });
  document.addEventListener('keydown', (event) => {
    const withControl = event.ctrlKey || event.metaKey;
    if (event.altKey || (typing(event.target) && !(withControl && event.key.toLowerCase() === saveKey))) return;
    if (withControl ? shortcut(event) : pageKey(event)) event.preventDefault();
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
