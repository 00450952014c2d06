// The web page's bitmap editor: a record's 246 bytes edited in place as a palette and pixel
// indices.
//
// A record is editable when the BMP reader reads it as a 16x16 picture of 4 bits a pixel
// through a palette, uncompressed: whatever its header (Windows' or OS/2's), its row order, its
// palette's length or the bytes around its palette and pixels, as long as every pixel's index
// is in the palette. The bitmap the packer writes is one such; so are the 4-bit bitmaps of
// other programs that a data file may hold. An edit writes only the pixels' indices and the
// palette entries' colours where the record's own headers place them (indexed.h's layout);
// every other byte stays as it was. Any other record can only be replaced.
#ifndef QJBMP_EDITOR_H
#define QJBMP_EDITOR_H

#include "colours.h"
#include "indexed.h"

// Turn is how BitmapEditor::transform turns a picture: flipped left to right or top to bottom,
// rotated a quarter clockwise, or shifted one pixel, the pixels pushed off one edge coming back
// at the other. The web page passes them by their numbers, 0 to turnCount - 1.
enum class Turn { flipLeftRight, flipTopBottom, rotateClockwise, shiftLeft, shiftRight, shiftUp, shiftDown };
inline constexpr int turnCount = 7;

// BitmapEditor edits one bitmap of bitmapBytes bytes in place. Each edit returns false and
// changes nothing when the bitmap is not editable or a figure is out of range.
class BitmapEditor {
public:
    // BitmapEditor reads the bitmap's palette and indices, where it is editable; a null bitmap
    // is not.
    explicit BitmapEditor(unsigned char *bitmap);

    // editable says whether the bitmap can be edited.
    bool editable() const { return editable_; }
    // entries gives the number of the palette's entries (16 but for a BMP of a shorter
    // palette); 0 when the bitmap is not editable.
    int entries() const { return editable_ ? entries_ : 0; }
    // colour gives the palette entry's colour; false when there is no such entry.
    bool colour(int entry, Rgb *colour) const;
    // index gives the pixel x, y's palette index (0, 0 the top left pixel); -1 when there is none.
    int index(int x, int y) const;

    // setColour sets a palette entry's colour.
    bool setColour(int entry, Rgb colour);
    // paint paints the pixel x, y with the palette entry.
    bool paint(int x, int y, int entry);
    // fill paints the pixel x, y and every pixel of its index joined to it side by side.
    bool fill(int x, int y, int entry);
    // replaceColour paints every pixel of palette entry from with entry to.
    bool replaceColour(int from, int to);
    // transform turns the picture.
    bool transform(Turn how);

private:
    static bool inPicture(int x, int y);
    bool isEntry(int entry) const;
    bool paintable(int x, int y, int entry) const;
    void store();

    unsigned char *bitmap_;
    bool editable_ = false;
    IndexedLayout layout_{};
    int entries_ = 0;  // at most pictureMaxColours
    Rgb palette_[pictureMaxColours] = {};
    unsigned char index_[pictureSide * pictureSide] = {};  // top row first
};

// writeNewIcon writes the page's new icon into the bitmap: white all over, in the standard
// palette, as the packer writes a bitmap.
void writeNewIcon(unsigned char *bitmap);

#endif
