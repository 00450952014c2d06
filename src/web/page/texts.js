// What the page says: its texts from the module in the language chosen, and its refusals.

function text(key) { return withBytes([key], ([k]) => stringAt(page.qj_text(k))); }
function textNumber(key, number) { return withBytes([key], ([k]) => stringAt(page.qj_text_number(k, number))); }
function textWith(key, first, second = '') {
  return withBytes([key, first, second], ([k], [a], [b]) => stringAt(page.qj_text_with(k, a, b)));
}
function textLine(key, name, line, what) {
  return withBytes([key, name, what], ([k], [n], [w]) => stringAt(page.qj_text_line(k, n, line, w)));
}

// A refusal, or '' for none, shown beside what was done (place: the file, the records, the
// editor or the save area), brought into view when it is new, with a note that nothing was
// changed when so. One shown while the pointer paints waits until it lets go, so that nothing
// moves the canvas under a stroke. With nothing else to say, the note that the work cannot be
// kept stands in the file box, never brought into view: it comes after each change while the
// browser refuses, and leaving the page asks first anyway.
let pointerDown = false;
let toldLater = null;
function tell(message, place = 'file', nothingChanged = true) {
  if (pointerDown) {
    toldLater = [message, place, nothingChanged];
    return;
  }
  const standing = !message && keepRefused;
  if (standing) [message, nothingChanged] = [text('storageFull'), false];
  const feedback = $('feedback');
  const again = $('alert').textContent === message && feedback.parentElement.id === `${place}-alert-place`;
  // The canvas kept where it stands in the window when the text above it grows or shrinks (the
  // engines that anchor the scrolling do so themselves, others do not).
  const canvasTop = () => $('pixels').getBoundingClientRect().top;
  const top = canvasTop();
  if (!again) {
    $(`${place}-alert-place`).append(feedback);
    $('alert').textContent = message;
  }
  $('unchanged').hidden = !message || !nothingChanged;
  if (message && !again && !standing) feedback.scrollIntoView({ block: 'nearest' });
  else if (painting() && canvasTop() !== top) window.scrollBy(0, canvasTop() - top);
}

function renderTexts() {
  for (const element of document.querySelectorAll('[data-text]')) element.textContent = text(element.dataset.text);
  // What is shown as an icon on a phone is named by its words there too, as its tooltip.
  for (const element of document.querySelectorAll('.iconic')) element.title = element.querySelector('.words').textContent.trim();
  document.title = text('title');
  $('pixels').setAttribute('aria-label', text('pixels'));
  // A key and what it does are not parted at a line's end: a no-break space after the colon.
  const keyed = (key, what) => `${key}:\u00a0${what}`;
  const named = (keys) => keys.map(([key, , name]) => keyed(keyName(key), text(name))).join(text('listSeparator'));
  const actions = actionKeys.map(([key, name]) => [key, null, name]);
  const lines = [text('keysEntries'), named(toolKeys), named(actions), text('keysColours'), text('keysShapes'), text('keysSelection'),
    text('keysMove'), text('keysUndo'), text('keysClipboard'), keyed(`Ctrl+${keyName(saveKey)}`, text('saveData')), text('keysHelp')];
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
