// The page: its interface and its files. Everything about the data file, the bitmaps and the
// pictures (sizes, rules, names, texts, messages) is the module's, the programs' own code.
// Its script is the files of this folder put together in one (page.cmake); this one sets it up.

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
