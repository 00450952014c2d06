/*
 * Looks up a label character's dots in a constant table, so the returned pointer stays valid all
 * run.
 */
#include "font.h"

#include "datafile.h"

namespace {

// glyphs are the font's glyphs: '0' to '9', then '"'.
constexpr unsigned char glyphs[11][glyphHeight] = {
    {7, 5, 5, 5, 7}, {2, 6, 2, 2, 7}, {7, 1, 7, 4, 7}, {7, 1, 7, 1, 7}, {5, 5, 7, 1, 1}, {7, 4, 7, 1, 7},
    {7, 4, 7, 5, 7}, {7, 1, 1, 2, 2}, {7, 5, 7, 5, 7}, {7, 5, 7, 1, 7}, {5, 5, 0, 0, 0},
};

}  // namespace

const unsigned char *glyphOf(char c) {
    if (isDecimalDigit(c)) {
        return glyphs[c - '0'];
    }
    // The quote glyph's 5s are binary 101: two strokes.
    return c == '"' ? glyphs[10] : nullptr;
}
