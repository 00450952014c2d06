// The work: the records as the module holds them, the undo history, the state kept in the
// browser for the next visit, and the work of tabs that are gone offered back.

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
let anchor = null;    // where a line, rectangle or ellipse starts, while it is drawn
let shape = [];       // the pixels of the shape being drawn, shown before it is made
let hover = null;     // the pixel under the pointer
let selection = null; // the pixels chosen with Select: { left, top, right, bottom }
let selecting = null; // where a selection being dragged out started
let moving = null;    // a selection being moved: where it was grabbed, the pixels and box before
let tab = '';         // this tab's name
let offers = [];      // the keys of the work kept by tabs that are gone, still offered

function state() { return bytesAt(page.qj_state()); }
function same(a, b) { return a !== null && b !== null && a.length === b.length && a.every((v, i) => v === b[i]); }
function changed() { return !same(state(), saved); }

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
let keepRefused = false;  // the browser refused to keep the work, the last time there was some
function keep() {
  const refusedBefore = keepRefused;
  try {
    if (changed()) {
      const steps = undoHistory.slice(Math.max(0, at + 1 - historyKeptMost), at + 1).map((step) => decoder.decode(step.state));
      localStorage.setItem(storagePrefix + tab, JSON.stringify({ steps, time: Date.now() }));
    } else {
      localStorage.removeItem(storagePrefix + tab);
    }
    keepRefused = false;
  } catch {
    // Storage refused (private browsing, full): the work is only lost with the tab, which the
    // user is told while there is work to lose (tell says so again when it has nothing else).
    keepRefused = changed();
  }
  if (keepRefused || refusedBefore) tell('');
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
