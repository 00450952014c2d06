// 16x16 BMP files made for the page's tests and benchmark, of 246 bytes as a record holds them:
// bits a pixel through a palette, rows bottom-up or top-down, a Windows header of 40 bytes or
// an OS/2 one of 12 (3-byte palette entries), any palette order, the rest of the 246 bytes
// filled with filler.
export function bmp({ bits = 4, topDown = false, os2 = false, palette, indexAt, important = 0, resolution = 2835, filler = 0 }) {
  const entryBytes = os2 ? 3 : 4;
  const headerBytes = os2 ? 12 : 40;
  const rowBytes = Math.ceil(16 * bits / 32) * 4;
  const pixelsAt = 14 + headerBytes + palette.length * entryBytes;
  const file = Buffer.alloc(246, filler);
  file.write('BM', 0, 'latin1');
  file.writeUInt32LE(246, 2);
  file.writeUInt32LE(0, 6);
  file.writeUInt32LE(pixelsAt, 10);
  file.writeUInt32LE(headerBytes, 14);
  if (os2) {
    file.writeUInt16LE(16, 18);
    file.writeUInt16LE(16, 20);
    file.writeUInt16LE(1, 22);
    file.writeUInt16LE(bits, 24);
  } else {
    file.writeInt32LE(16, 18);
    file.writeInt32LE(topDown ? -16 : 16, 22);
    file.writeUInt16LE(1, 26);
    file.writeUInt16LE(bits, 28);
    file.writeUInt32LE(0, 30);
    file.writeUInt32LE(rowBytes * 16, 34);
    file.writeInt32LE(resolution, 38);
    file.writeInt32LE(resolution, 42);
    file.writeUInt32LE(palette.length, 46);
    file.writeUInt32LE(important, 50);
  }
  palette.forEach(([r, g, b], k) => {
    const at = 14 + headerBytes + k * entryBytes;
    file[at] = b;
    file[at + 1] = g;
    file[at + 2] = r;
    if (!os2) file[at + 3] = 0;
  });
  for (let y = 0; y < 16; y++) {
    const row = pixelsAt + (topDown ? y : 15 - y) * rowBytes;
    file.fill(0, row, row + rowBytes);
    for (let x = 0; x < 16; x++) {
      const bit = x * bits;
      file[row + (bit >> 3)] |= indexAt(x, y) << (8 - bits - (bit & 7));
    }
  }
  return file;
}

// Where the pixel x, y's nibble is in such a 4-bit BMP, and its value.
export function nibbleAt(file, x, y) {
  const headerBytes = file.readUInt32LE(14);
  const topDown = headerBytes === 40 && file.readInt32LE(22) < 0;
  const at = file.readUInt32LE(10) + (topDown ? y : 15 - y) * 8 + (x >> 1);
  return { at, value: x % 2 === 0 ? file[at] >> 4 : file[at] & 15 };
}

// Sets the pixel x, y's nibble in such a BMP to k, leaving its byte's other nibble.
export function setNibble(file, x, y, k) {
  const { at } = nibbleAt(file, x, y);
  file[at] = x % 2 === 0 ? (file[at] & 0x0f) | k << 4 : (file[at] & 0xf0) | k;
}
