// The files: data files opened, pictures added, replaced and pasted, downloads.

// Reads a file, at most as many bytes as the module takes of it.
async function read(file, most) {
  return new Uint8Array(await file.slice(0, most).arrayBuffer());
}

function readPicture(file) { return read(file, page.qj_picture_read_most()); }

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
  tell('');  // done: a refusal shown before goes
  return true;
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
  tell('');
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
    return;
  }
  tell('');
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

// The work downloaded as the module made it (which: 0 the data file, 1 the zip of bitmaps, 2
// the sheet); a refusal shown beside the buttons, the one before cleared once it is.
function save(made, which) { return download(made, stringAt(page.qj_file_name(which))); }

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
