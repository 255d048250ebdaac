/*
 * Works out each rectangle of a practice sheet from the paper, its scale and the stroke count, and
 * paints nothing. Sizes are kept in millimetres and turned into painter units by `unitsPerMm`
 * where they are used. Header, model band and footer have fixed heights, and the writing rows
 * share what is left between band and footer, so those are placed first. The stroke count changes
 * only the boxes of the strip.
 */
#include "sheets/SheetLayout.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace sheets {

namespace {

// Millimetres.
constexpr double kMargin = 12;
constexpr double kHeaderHeight = 14;
constexpr double kBandHeight = 68; // the model's side; the strip shares its height
constexpr double kStripGap = 3;
constexpr double kStripMaxBox = 34;
constexpr double kCaptionHeight = 6;
constexpr double kRowGap = 3;
constexpr double kFooterHeight = 11; // three lines of small print
constexpr double kSectionGap = 6;

// The biggest boxes of at most `maxSide` that lay `n` boxes out in a grid inside `area`, left to right,
// then top to bottom.
std::vector<QRectF> stripBoxes(const QRectF& area, int n, double gap, double maxSide) {
    // Tries each column count and keeps the one with the biggest side. Four strokes on A4 have 110
    // by 62 mm: one column gives 13.25 mm, two give 29.5, three also 29.5, four 25.25, so the grid
    // is two by two.
    double best = 0;
    int bestColumns = 1;
    for (int columns = 1; columns <= n; ++columns) {
        const int rows = (n + columns - 1) / columns;
        const double side = std::min({maxSide, (area.width() - (columns - 1) * gap) / columns,
                                      (area.height() - (rows - 1) * gap) / rows});
        // A near-equal side counts as a tie, which the fewer columns win, so rounding noise cannot
        // change the grid.
        if (side > best + 1e-9) {
            best = side;
            bestColumns = columns;
        }
    }
    std::vector<QRectF> boxes;
    for (int i = 0; i < n; ++i) {
        const int column = i % bestColumns;
        const int row = i / bestColumns;
        boxes.emplace_back(area.left() + column * (best + gap), area.top() + row * (best + gap), best, best);
    }
    return boxes;
}

} // namespace

int firstStrokesShown(int strokeCount) {
    // Adding one before the integer division rounds up: 1 gives 1, 4 gives 2, 5 gives 3.
    return (strokeCount + 1) / 2;
}

SheetLayout layoutSheet(const QRectF& paper, double unitsPerMm, int strokeCount) {
    if (strokeCount < 1 || strokeCount > 9)
        throw std::invalid_argument("A sheet is for a character of one to nine strokes.");
    const double mm = unitsPerMm;
    if (paper.width() < 148 * mm - 1e-6 || paper.height() < 210 * mm - 1e-6)
        throw std::invalid_argument("A sheet needs at least an A5 paper.");

    SheetLayout l;
    l.unitsPerMm = mm;
    l.paper = paper;
    const QRectF content = paper.adjusted(kMargin * mm, kMargin * mm, -kMargin * mm, -kMargin * mm);

    l.name = QRectF(content.left(), content.top(), content.width() * 0.5, kHeaderHeight * mm);
    l.nameField = QRectF(content.left() + content.width() * 0.5, content.top(), content.width() * 0.5,
                         kHeaderHeight * mm);

    const double bandTop = l.name.bottom() + kSectionGap * mm * 0.5;
    l.model = QRectF(content.left(), bandTop, kBandHeight * mm, kBandHeight * mm);
    const double stripLeft = l.model.right() + 8 * mm;
    l.stripCaption = QRectF(stripLeft, bandTop, content.right() - stripLeft, kCaptionHeight * mm);
    const QRectF stripArea(stripLeft, l.stripCaption.bottom(), content.right() - stripLeft,
                           l.model.bottom() - l.stripCaption.bottom());
    l.strip = stripBoxes(stripArea, strokeCount, kStripGap * mm, kStripMaxBox * mm);

    l.footer =
        QRectF(content.left(), content.bottom() - kFooterHeight * mm, content.width(), kFooterHeight * mm);

    // Writing boxes side by side, as big as the width and the height left allow.
    const double rowsTop = l.model.bottom() + kSectionGap * mm;
    const double rowsHeight = l.footer.top() - kSectionGap * mm * 0.5 - rowsTop;
    // On A4 the width would allow 186 / 7 = 26.6 mm, but the height only (168 - 15) / 6 = 25.5 mm,
    // so the height decides.
    const double side = std::min(content.width() / kBoxesPerRow,
                                 (rowsHeight - (kWritingRows - 1) * kRowGap * mm) / kWritingRows);
    // Centred, because boxes limited by the height do not fill the width.
    const double left = content.left() + (content.width() - side * kBoxesPerRow) / 2;
    for (int r = 0; r < kWritingRows; ++r) {
        std::vector<QRectF> row;
        for (int c = 0; c < kBoxesPerRow; ++c)
            row.emplace_back(left + c * side, rowsTop + r * (side + kRowGap * mm), side, side);
        l.rows.push_back(std::move(row));
    }
    return l;
}

} // namespace sheets
