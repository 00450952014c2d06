// The palette's files: colours as text, palettes imported and exported.

function hex(rgb) { return '#' + rgb.toString(16).padStart(6, '0'); }

// A palette file's colours (0xrrggbb each), in its order: a GIMP palette (.gpl), a JASC one
// (.pal), or a .hex file of one RRGGBB a line. A line that should be a colour and is not is
// given instead: { bad: its number from 1, its text, the key of what a colour is there }.
function paletteColours(file) {
  const lines = file.split(/\r?\n/).map((line) => line.trim());
  const colours = [];
  // A line of three decimal channels, each at most 255; false when it is not one.
  const rgb = (line, at) => {
    const match = line.match(/^(\d+)\s+(\d+)\s+(\d+)(?:\s|$)/);
    const channels = match ? match.slice(1, 4).map(Number) : [];
    if (!match || channels.some((c) => c > 255)) return { bad: at + 1, text: line, key: 'paletteChannelsLine' };
    colours.push((channels[0] << 16) | (channels[1] << 8) | channels[2]);
    return null;
  };
  const walk = (from, isColour, read) => {
    for (let at = from; at < lines.length; at++) {
      if (!isColour(lines[at])) continue;
      const bad = read(lines[at], at);
      if (bad) return bad;
    }
    return { colours };
  };
  // A GIMP palette: colour lines ("R G B name", a number first) among its name, columns and
  // comments. A JASC one: a version line and a count, then "R G B" lines.
  if (/^GIMP Palette$/i.test(lines[0])) return walk(1, (line) => /^\d/.test(line), rgb);
  if (lines[0] === 'JASC-PAL') return walk(3, (line) => line !== '', (line, at) => (/^\d+\s+\d+\s+\d+$/.test(line) ? rgb(line, at) : { bad: at + 1, text: line, key: 'paletteChannelsLine' }));
  return walk(0, (line) => line !== '', (line, at) => {
    const match = line.match(/^#?([0-9a-f]{6})$/i);
    if (!match) return { bad: at + 1, text: line, key: 'paletteHexLine' };
    colours.push(parseInt(match[1], 16));
    return null;
  });
}

const paletteReadMost = 1 << 16;  // more than any palette of a few hundred colours
const badLineShownMost = 40;      // the characters of a refused line that are shown

// A palette file's first colours set into the chosen icon's palette, its pixels keeping their
// entries: one change. A file of no colours is refused as no palette, one with a line that is
// not a colour by that line.
async function importPalette(file) {
  const found = paletteColours(decoder.decode(await read(file, paletteReadMost)));
  if (found.bad && found.bad > 1) {
    const shown = [...found.text].length > badLineShownMost ? `${[...found.text].slice(0, badLineShownMost).join('')}…` : found.text;
    tell(textLine(found.key, file.name, found.bad, shown), 'editor');
    return;
  }
  if (found.bad || found.colours.length === 0) {
    tell(textWith('paletteRefused', file.name), 'editor');
    return;
  }
  found.colours.slice(0, page.qj_entries(chosen)).forEach((rgb, k) => page.qj_set_colour(chosen, k, rgb));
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
