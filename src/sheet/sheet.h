// Drawing the sheet: every record's picture, enlarged, in a grid of cells in file order, left
// to right and top to bottom, each labelled with its record number below it.
//
// A cell is the picture, enlarged by the scale (every pixel a scale x scale block of exactly
// its colour) at the cell's top left, then a blank band, then the label in the pixel font.
// Cells are as wide as the picture or the longest label, whichever is wider; they are set
// sheetGap pixels apart and from the sheet's edges, on a dark grey background that no standard
// colour is close to (black, grey, maroon and the like are the closest, about 111 away), so
// that white and silver pictures stand out; each picture's square has a thin frame around it.
// A record that is not a picture gets a marked empty cell: the picture's square, crossed out.
#ifndef QJBMP_SHEET_H
#define QJBMP_SHEET_H

#include <string>
#include <vector>

#include "colours.h"

inline constexpr char sheetFileName[] = "QJbmp.png";  // the sheet's name when none is given
inline constexpr int sheetScaleDefault = 4;
inline constexpr int sheetScaleMax = 16;
inline constexpr int sheetColumnsDefault = 8;
inline constexpr int sheetGap = 4;  // pixels between cells and around them
inline constexpr Rgb sheetBackground = {64, 64, 64};
inline constexpr Rgb sheetFrame = {160, 160, 160};  // a pixel wide, just outside each square
inline constexpr Rgb sheetInk = {255, 255, 255};    // the labels
inline constexpr Rgb sheetEmpty = {232, 232, 232};  // an empty cell's square
inline constexpr Rgb sheetMark = {208, 0, 0};       // and its cross

// SheetLayout is where a sheet's cells stand: their scale, the labels' dot, the grid and the
// sizes of a cell and of the whole sheet, in pixels.
struct SheetLayout {
    int scale;
    int dot;  // the label font's dot, in pixels: half the scale, at least 1
    int columns;
    int rows;
    int cellWidth;
    int cellHeight;
    int width;
    int height;
};

// layOutSheet is the layout for count records (at least one), at the given scale and at most
// columns a row.
SheetLayout layOutSheet(int count, int scale, int columns);

// SheetCell is one record as drawn: its number, and its picture unless it is not one.
struct SheetCell {
    std::string number;
    bool isPicture;
    Pixels pixels;
};

// drawSheet draws the sheet's pixels, top row first.
std::vector<Rgb> drawSheet(const SheetLayout &layout, const std::vector<SheetCell> &cells);

#endif
