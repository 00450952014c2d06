// The sheet's pixel font: the characters of a record's label (the digits, and '"' to show
// the empty number), each a glyph of 3x5 pixels, legible when drawn one screen pixel a dot.
#ifndef QJBMP_FONT_H
#define QJBMP_FONT_H

inline constexpr int glyphWidth = 3;
inline constexpr int glyphHeight = 5;
inline constexpr int glyphGap = 1;  // blank columns between two glyphs

// glyphOf gives the glyph's rows for c, top row first, bit 2 the leftmost dot; nullptr for a
// character the font lacks.
const unsigned char *glyphOf(char c);

// labelDots is the width in dots of a label of length characters.
constexpr int labelDots(int length) { return length == 0 ? 0 : length * (glyphWidth + glyphGap) - glyphGap; }

#endif
