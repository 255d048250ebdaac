#pragma once
// The mark a character has earned (progress::Mark), drawn as vectors into any QPainter: a dot when its clip
// was watched to the end, one star when it was traced, two when written from memory, three when written with
// every ending right. The list in the window and the record page both draw it with this.

#include <QColor>
#include <QRectF>
#include <QString>

#include "progress/Record.h"

class QPainter;

namespace sheets {

// How many symbols `mark` takes: 0 for none, 1 for the dot and one star, 2, 3.
int markSymbols(progress::Mark mark);

// Draws `mark` filled with `colour`, the symbols side by side, each as high as `area`, centred in `area`
// (left-aligned when `alignLeft`). Leaves the painter's state as it found it.
void paintMark(QPainter& painter, const QRectF& area, progress::Mark mark, const QColor& colour,
               bool alignLeft = false);

// The same, for a small and nearly square area such as the margin of a list's cell: the symbols as large
// as they fit, two side by side, three as a triangle (one above two).
void paintCompactMark(QPainter& painter, const QRectF& area, progress::Mark mark, const QColor& colour);

// The mark in words, in hiragana, for a tooltip or a legend: "ひつじゅんを みた", "なぞって かけた",
// "みないで かけた",
// "とめ・はね・はらいまで かけた"; empty for none.
QString markWords(progress::Mark mark);

} // namespace sheets
