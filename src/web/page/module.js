// The page's module: the programs' own code in WebAssembly, unpacked and set up, and the
// strings and bytes passed to it and back.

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

// Why the module refused what it was last asked.
function refusal() { return stringAt(page.qj_message()); }
