/*
 * Edits a 16x16, 4-bit palette bitmap inside the caller's own bytes. The constructor decodes them
 * into palette_ and index_; each edit checks its arguments, changes those copies, and has store
 * write both back through layout_. The pointer is kept, so the bytes must outlive the editor, and
 * a change made to them elsewhere after construction goes unseen and is overwritten by the next
 * edit. writeNewIcon needs no editor: it fills an Indexed and passes it to writeIndexed.
 */
#include "editor.h"

#include <algorithm>
#include <cstring>
#include <iterator>
#include <string>
#include <vector>  // the fill's work list

#include "bmp.h"
#include "datafile.h"

BitmapEditor::BitmapEditor(unsigned char *bitmap) : bitmap_(bitmap) {
    BmpHeader header{};
    std::string why;
    if (bitmap == nullptr || !readBmpHeader(bitmap, bitmapBytes, &header, &why) ||
        header.width != pictureSide || header.height != pictureSide || header.bits != 4 ||
        header.coding != BmpCoding::palette) {
        return;
    }
    layout_ = bmpLayout(header);
    // A 4-bit index reaches 15 at most, so no pixel can use an entry past the sixteenth, and
    // palette_ has no room for one.
    entries_ = std::min(layout_.paletteEntries, pictureMaxColours);
    for (int y = 0; y < pictureSide; y++) {
        for (int x = 0; x < pictureSide; x++) {
            const unsigned stored = indexAt(bitmap, layout_, x, y);
            if (stored >= static_cast<unsigned>(entries_)) {
                return;  // a pixel past the palette: the BMP reader refuses its pixels
            }
            index_[y * pictureSide + x] = static_cast<unsigned char>(stored);
        }
    }
    for (int k = 0; k < entries_; k++) {
        palette_[k] = colourAt(bitmap, layout_, k);
    }
    // Set last, so that every early return above leaves the editor refusing edits, even with
    // index_ partly filled.
    editable_ = true;
}

bool BitmapEditor::colour(int entry, Rgb *colour) const {
    if (!isEntry(entry)) {
        return false;
    }
    *colour = palette_[entry];
    return true;
}

int BitmapEditor::index(int x, int y) const {
    return editable_ && inPicture(x, y) ? index_[y * pictureSide + x] : -1;
}

// store writes the edit back into the bitmap: the indices and the colours, nothing else.
void BitmapEditor::store() {
    // Stops at entries_, not at 16: past a shorter palette lie bytes that are not colours.
    for (int k = 0; k < entries_; k++) {
        setColourAt(bitmap_, layout_, k, palette_[k]);
    }
    for (int y = 0; y < pictureSide; y++) {
        for (int x = 0; x < pictureSide; x++) {
            setIndexAt(bitmap_, layout_, x, y, index_[y * pictureSide + x]);
        }
    }
}

// inPicture says whether x, y is one of the picture's pixels.
bool BitmapEditor::inPicture(int x, int y) { return x >= 0 && y >= 0 && x < pictureSide && y < pictureSide; }

// isEntry says whether entry is one of the palette's entries (none when not editable).
bool BitmapEditor::isEntry(int entry) const { return editable_ && entry >= 0 && entry < entries_; }

// paintable says whether the pixel x, y can be painted with the palette entry.
bool BitmapEditor::paintable(int x, int y, int entry) const { return inPicture(x, y) && isEntry(entry); }

bool BitmapEditor::setColour(int entry, Rgb colour) {
    if (!isEntry(entry)) {
        return false;
    }
    palette_[entry] = colour;
    store();
    return true;
}

bool BitmapEditor::paint(int x, int y, int entry) {
    if (!paintable(x, y, entry)) {
        return false;
    }
    index_[y * pictureSide + x] = static_cast<unsigned char>(entry);
    store();
    return true;
}

bool BitmapEditor::fill(int x, int y, int entry) {
    if (!paintable(x, y, entry)) {
        return false;
    }
    const unsigned char old = index_[y * pictureSide + x];
    // Without this test, filling with the pixel's own index would never end: painted pixels would
    // still equal old and be queued again.
    if (old != entry) {
        std::vector<int> todo{y * pictureSide + x};
        while (!todo.empty()) {
            const int at = todo.back();
            todo.pop_back();
            // Several neighbours may queue the same pixel before it is taken; the later copies
            // find it painted and stop here.
            if (index_[at] != old) {
                continue;
            }
            index_[at] = static_cast<unsigned char>(entry);
            const int px = at % pictureSide;
            const int py = at / pictureSide;
            // The column tests keep the fill from running round an edge: at 15, the end of the top
            // row, at + 1 would be 16, the start of the next.
            if (px > 0) {
                todo.push_back(at - 1);
            }
            if (px + 1 < pictureSide) {
                todo.push_back(at + 1);
            }
            if (py > 0) {
                todo.push_back(at - pictureSide);
            }
            if (py + 1 < pictureSide) {
                todo.push_back(at + pictureSide);
            }
        }
    }
    store();
    return true;
}

bool BitmapEditor::replaceColour(int from, int to) {
    if (!isEntry(from) || !isEntry(to)) {
        return false;
    }
    // Compares indices, not colours: pixels of another entry with the same colour stay as they
    // are.
    std::replace(std::begin(index_), std::end(index_), static_cast<unsigned char>(from),
                 static_cast<unsigned char>(to));
    store();
    return true;
}

bool BitmapEditor::transform(Turn how) {
    const int turn = static_cast<int>(how);
    if (!editable_ || turn < 0 || turn >= turnCount) {
        return false;
    }
    constexpr int last = pictureSide - 1;
    // Adding pictureSide first keeps the remainder from being negative: -1 gives 15, and 16 gives
    // 0.
    const auto wrap = [](int v) { return (v + pictureSide) % pictureSide; };
    // A separate buffer, as index_ must keep its old pixels until all have been fetched.
    unsigned char turned[pictureSide * pictureSide];
    for (int y = 0; y < pictureSide; y++) {
        for (int x = 0; x < pictureSide; x++) {
            // The pixel that comes to x, y, for each Turn in its order.
            const int from[][2] = {{last - x, y},    {x, last - y},    {y, last - x},   {wrap(x + 1), y},
                                   {wrap(x - 1), y}, {x, wrap(y + 1)}, {x, wrap(y - 1)}};
            static_assert(sizeof from / sizeof from[0] == turnCount);
            // Each pair is x, then y. For rotateClockwise, the target 15, 0 fetches 0, 0: the top
            // left pixel moves to the top right.
            turned[y * pictureSide + x] = index_[from[turn][1] * pictureSide + from[turn][0]];
        }
    }
    std::memcpy(index_, turned, sizeof turned);
    store();
    return true;
}

void writeNewIcon(unsigned char *bitmap) {
    Indexed white{};
    std::copy(std::begin(windowsColours), std::end(windowsColours), white.palette);
    // windowsColours must hold pure white; otherwise the search would give 16, one past the
    // palette.
    const auto whiteEntry =
        std::find(std::begin(windowsColours), std::end(windowsColours), Rgb{255, 255, 255});
    std::fill(std::begin(white.index), std::end(white.index),
              static_cast<unsigned char>(whiteEntry - std::begin(windowsColours)));
    writeIndexed(white, bitmap);
}
