// The Japanese catalogue (po/ja.po), as the tests read it: the translation of an English text,
// its msgid and msgstr each of one line or of several.
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';

const source = path.resolve(path.dirname(new URL(import.meta.url).pathname), '..', '..');
let entries = null;

function read() {
  const table = new Map();
  for (const block of fs.readFileSync(path.join(source, 'po', 'ja.po'), 'utf8').split(/\n\n+/)) {
    // Each field its first line and the quoted lines that carry it on.
    const field = (name) => {
      const match = block.match(new RegExp(`^${name} ("(?:[^"\\\\]|\\\\.)*")((?:\\n"(?:[^"\\\\]|\\\\.)*")*)`, 'm'));
      return match && [match[1], ...match[2].split('\n').filter((l) => l)].map((quoted) => JSON.parse(quoted)).join('');
    };
    const [id, translation] = [field('msgid'), field('msgstr')];
    if (id && translation) table.set(id, translation);
  }
  return table;
}

export function japanese(english) {
  entries ??= read();
  assert.ok(entries.has(english), `ja.po translates ${english}`);
  return entries.get(english);
}
