#include "sheets/SheetText.h"

#include <algorithm>

#include "sheets/SheetPainter.h"

namespace sheets {

QFont textFont(double heightMm, double unitsPerMm, bool bold) {
    QFont font(QStringLiteral("Klee One"));
    font.setPixelSize(std::max(1, qRound(heightMm * unitsPerMm)));
    font.setWeight(bold ? QFont::DemiBold : QFont::Normal);
    // Outlines, not hinted bitmaps: the page is scaled to whatever the printer's resolution is.
    font.setHintingPreference(QFont::PreferNoHinting);
    return font;
}

void drawText(QPainter& painter, const QRectF& rect, int flags, const QString& text, const QFont& font) {
    painter.setFont(font);
    painter.setPen(sheetColours().text);
    painter.drawText(rect, flags, text);
}

} // namespace sheets
