// The palette's files: colours as text, palettes imported and exported.

function hex(rgb) { return '#' + rgb.toString(16).padStart(6, '0'); }

// A palette file's colours (0xrrggbb each), in its order: a GIMP palette (.gpl), a JASC one
// (.pal), or a .hex file of one RRGGBB a line; none for a file that is none of these.
function paletteColours(file) {
  const lines = file.split(/\r?\n/).map((line) => line.trim());
  const colours = [];
  // A colour of three decimal channels (-1 for one past 255, which refuses the file).
  const rgb = (match) => {
    const channels = match.slice(1, 4).map(Number);
    colours.push(channels.every((c) => c <= 255) ? (channels[0] << 16) | (channels[1] << 8) | channels[2] : -1);
  };
  if (/^GIMP Palette$/i.test(lines[0])) {
    // Colour lines ("R G B name"), among its name, columns and comments.
    for (const line of lines.slice(1)) {
      const match = line.match(/^(\d+)\s+(\d+)\s+(\d+)(?:\s|$)/);
      if (match) rgb(match);
    }
  } else if (lines[0] === 'JASC-PAL') {
    // A version line and a count, then "R G B" lines.
    for (const line of lines.slice(3).filter((l) => l !== '')) {
      const match = line.match(/^(\d+)\s+(\d+)\s+(\d+)$/);
      if (!match) return [];
      rgb(match);
    }
  } else {
    for (const line of lines.filter((l) => l !== '')) {
      const match = line.match(/^#?([0-9a-f]{6})$/i);
      if (!match) return [];
      colours.push(parseInt(match[1], 16));
    }
  }
  return colours.includes(-1) ? [] : colours;
}

const paletteReadMost = 1 << 16;  // more than any palette of a few hundred colours

// A palette file's first colours set into the chosen icon's palette, its pixels keeping their
// entries: one change.
async function importPalette(file) {
  const colours = paletteColours(decoder.decode(await read(file, paletteReadMost)));
  if (colours.length === 0) {
    tell(textWith('paletteRefused', file.name), 'editor');
    return;
  }
  colours.slice(0, page.qj_entries(chosen)).forEach((rgb, k) => page.qj_set_colour(chosen, k, rgb));
  tried('', 'editor');
}

// The chosen icon's palette downloaded as a GIMP palette, each entry named by its number.
function exportPalette() {
  const stem = stringAt(page.qj_stem(chosen));
  const lines = ['GIMP Palette', `Name: ${stem}`, 'Columns: 4', '#'];
  for (let k = 0; k < page.qj_entries(chosen); k++) {
    const rgb = page.qj_colour(chosen, k);
    const channels = [rgb >> 16, (rgb >> 8) & 255, rgb & 255].map((c) => String(c).padStart(3));
    lines.push(`${channels.join(' ')}\t${k}`);
  }
  downloadBytes(encoder.encode(lines.join('\n') + '\n'), `${stem}.gpl`, 'editor');
}
