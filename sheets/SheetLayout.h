#pragma once
// Where everything sits on a practice sheet, for a paper of any size (A4, Letter) at any resolution.
//
// Top to bottom: the character's name and a name field; the model (the character large, numbered) with the
// strip beside it (one box per stroke, building the character up); six rows of seven writing boxes (the
// first to trace the whole character, the second its first strokes, then empty); a footer with the
// attribution. All rectangles are in the painter's coordinates of `paper`.

#include <vector>

#include <QRectF>

namespace sheets {

struct SheetLayout {
    double unitsPerMm = 1;
    QRectF paper;
    QRectF name;      // the character's name in hiragana
    QRectF nameField; // "なまえ" and a line for the child's own name
    QRectF model;
    QRectF stripCaption;
    std::vector<QRectF> strip;             // one box per stroke, in writing order
    std::vector<std::vector<QRectF>> rows; // writing boxes, row by row, left to right
    QRectF footer;
};

inline constexpr int kWritingRows = 6;
inline constexpr int kBoxesPerRow = 7;

// The layout of a sheet for a character of `strokeCount` strokes (1..9) on `paper`, which measures
// `unitsPerMm` painter units per millimetre. Throws std::invalid_argument for a stroke count outside 1..9 or
// a paper smaller than A5.
SheetLayout layoutSheet(const QRectF& paper, double unitsPerMm, int strokeCount);

// How many of its first strokes the second row of writing boxes shows pale: half, rounded up, so that a
// one-stroke character is traced there once more.
int firstStrokesShown(int strokeCount);

} // namespace sheets
