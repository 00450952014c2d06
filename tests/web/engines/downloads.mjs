// Downloads of a browser that saves them into a folder: a download is the file that appears
// there, once the browser has finished writing it (no file of its own still being written,
// the size the same twice). Each is taken away once read, so that the next of the same name
// keeps its name.
import fs from 'node:fs';
import path from 'node:path';
import { waitUntil } from './wait.mjs';

const unfinished = (name) => name.startsWith('.') || /\.(part|wkdownload|download|crdownload)$/.test(name);

export function watchedFolder(folder) {
  const list = () => fs.readdirSync(folder);
  return {
    async take(action) {
      const before = new Set(list());
      await action();
      let last = null;
      const name = await waitUntil(() => {
        const names = list();
        const fresh = names.filter((n) => !before.has(n));
        if (fresh.length === 0 || fresh.some(unfinished) || fresh.length > 1) return null;
        const size = fs.statSync(path.join(folder, fresh[0])).size;
        const seen = `${fresh[0]} ${size}`;
        if (seen !== last) {
          last = seen;
          return null;
        }
        return fresh[0];
      }, { timeout: 10000, interval: 50, message: `a download in ${folder}` });
      const at = path.join(folder, name);
      const bytes = fs.readFileSync(at);
      fs.rmSync(at);
      return { name, bytes };
    },
    async none(action) {
      const before = new Set(list());
      await action();
      await new Promise((resolve) => setTimeout(resolve, 300));
      const fresh = list().filter((n) => !before.has(n));
      if (fresh.length) throw new Error(`downloaded ${fresh.join(', ')}`);
    },
  };
}
