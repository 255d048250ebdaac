#pragma once
// The text of a printed page: Klee One at a height in millimetres, in the page's text colour. Both the
// practice sheets and the record page set their words this way. Any thread that paints; no state.

#include <QFont>
#include <QPainter>
#include <QRectF>
#include <QString>

namespace sheets {

// Klee One `heightMm` high on a page of `unitsPerMm` device units per millimetre, unhinted.
QFont textFont(double heightMm, double unitsPerMm, bool bold = false);

// `text` in `rect` with `flags`, in `font` and the sheets' text colour.
void drawText(QPainter& painter, const QRectF& rect, int flags, const QString& text, const QFont& font);

} // namespace sheets
