/*
 * Computes a grid from the record count, scale and columns, then paints each cell into one
 * row-major pixel buffer. drawSheet takes every position from the layout, which must have been
 * made for at least as many cells as it is given. Nothing is clipped while drawing: the gaps and
 * cell sizes in the layout are what keep each write inside the buffer.
 */
#include "sheet.h"

#include <algorithm>

#include "datafile.h"
#include "font.h"

namespace {

constexpr int labelBandDots = 2;  // blank dots between a picture and its label
static_assert(sheetGap >= 2, "room between two cells for both frames");

class Canvas {
public:
    Canvas(int width, int height)
        : width_(width), pixels_(static_cast<std::size_t>(width) * height, sheetBackground) {}
    void fill(int x, int y, int w, int h, Rgb colour) {
        for (int row = y; row < y + h; row++) {
            std::fill_n(pixels_.begin() + static_cast<long>(row) * width_ + x, w, colour);
        }
    }
    void put(int x, int y, Rgb colour) { pixels_[static_cast<std::size_t>(y) * width_ + x] = colour; }
    // Moves the buffer out, so nothing may be drawn on the canvas afterwards.
    std::vector<Rgb> take() { return std::move(pixels_); }

private:
    int width_;
    std::vector<Rgb> pixels_;
};

void drawLabel(Canvas *canvas, int x, int y, int dot, const std::string &text) {
    for (const char c : text) {
        const unsigned char *glyph = glyphOf(c);
        for (int row = 0; glyph != nullptr && row < glyphHeight; row++) {
            for (int column = 0; column < glyphWidth; column++) {
                // Column 0 tests bit 2 and column 2 tests bit 0, so a row of 2, binary 010, draws
                // the middle dot.
                if ((glyph[row] >> (glyphWidth - 1 - column) & 1) != 0) {
                    canvas->fill(x + column * dot, y + row * dot, dot, dot, sheetInk);
                }
            }
        }
        // A character without a glyph still takes up its width, as a blank.
        x += (glyphWidth + glyphGap) * dot;
    }
}

}  // namespace

SheetLayout layOutSheet(int count, int scale, int columns) {
    SheetLayout layout{};
    layout.scale = scale;
    // Scale 4 gives 2; scale 1 would give 0 and is raised to 1.
    layout.dot = std::max(1, scale / 2);
    // Three records at 8 columns make a sheet 3 cells wide, without blank columns.
    layout.columns = std::min(columns, count);
    // Rounds up: 10 records in 8 columns give 17 / 8 = 2 rows.
    layout.rows = (count + layout.columns - 1) / layout.columns;
    const int widestLabel = labelDots(std::max(numberMaxChars, 2)) * layout.dot;  // 7 digits, or ""
    // Seven digits take 27 dots. At scale 1 that is wider than the 16-pixel picture; at scale 4
    // the picture's 64 pixels exceed the label's 54.
    layout.cellWidth = std::max(pictureSide * scale, widestLabel);
    layout.cellHeight = pictureSide * scale + (labelBandDots + glyphHeight) * layout.dot;
    layout.width = sheetGap + layout.columns * (layout.cellWidth + sheetGap);
    layout.height = sheetGap + layout.rows * (layout.cellHeight + sheetGap);
    return layout;
}

std::vector<Rgb> drawSheet(const SheetLayout &layout, const std::vector<SheetCell> &cells) {
    Canvas canvas(layout.width, layout.height);
    const int side = pictureSide * layout.scale;
    for (std::size_t i = 0; i < cells.size(); i++) {
        const SheetCell &cell = cells[i];
        // At scale 4 with 8 columns, cell 9 is in column 1 of row 1: left is 4 + 68 = 72 and top
        // is 4 + 82 = 86.
        const int left = sheetGap + static_cast<int>(i) % layout.columns * (layout.cellWidth + sheetGap);
        const int top = sheetGap + static_cast<int>(i) / layout.columns * (layout.cellHeight + sheetGap);
        if (cell.isPicture) {
            for (int y = 0; y < pictureSide; y++) {
                for (int x = 0; x < pictureSide; x++) {
                    canvas.fill(left + x * layout.scale, top + y * layout.scale, layout.scale, layout.scale,
                                cell.pixels.at[y * pictureSide + x]);
                }
            }
        } else {
            canvas.fill(left, top, side, side, sheetEmpty);
            for (int d = 0; d < side; d++) {
                canvas.put(left + d, top + d, sheetMark);
                canvas.put(left + side - 1 - d, top + d, sheetMark);
            }
        }
        // The top and bottom strips are two pixels longer than the square to cover the corners, so
        // the side strips need only its height.
        canvas.fill(left - 1, top - 1, side + 2, 1, sheetFrame);
        canvas.fill(left - 1, top + side, side + 2, 1, sheetFrame);
        canvas.fill(left - 1, top, 1, side, sheetFrame);
        canvas.fill(left + side, top, 1, side, sheetFrame);
        // An empty number is drawn as two quote marks, so that its cell still has a visible label.
        drawLabel(&canvas, left, top + side + labelBandDots * layout.dot, layout.dot,
                  cell.number.empty() ? "\"\"" : cell.number);
    }
    return canvas.take();
}
