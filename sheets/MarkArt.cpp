/*
 * Draws a progress mark as a dot or as one to three stars, scaled to the area given. markSymbols()
 * sets how many symbols there are, and both painting functions return early when it gives 0 or the
 * area is empty. They differ in layout: paintMark() lines the symbols up in a row,
 * paintCompactMark() packs them into a nearly square area. star() builds the shape for both.
 */
#include "sheets/MarkArt.h"

#include <cmath>
#include <numbers>
#include <vector>

#include <QPainter>
#include <QPainterPath>

namespace sheets {

namespace {

// A five-pointed star filling a square of side `side` at `topLeft`.
QPainterPath star(const QPointF& topLeft, double side) {
    // The lower points reach less far down from the centre than the top one reaches up, so the
    // centre is set below the middle. For a side of 100 the top point is at y = 3 and the lowest
    // points are at about 93.
    const QPointF centre = topLeft + QPointF(side / 2, side * 0.53);
    const double outer = side / 2;
    const double inner = outer * 0.42;
    QPainterPath path;
    for (int i = 0; i < 10; ++i) {
        // Ten corners 36 degrees apart, starting straight up because y grows downwards.
        const double angle = -std::numbers::pi / 2 + i * std::numbers::pi / 5;
        const double r = i % 2 == 0 ? outer : inner;
        const QPointF p = centre + QPointF(r * std::cos(angle), r * std::sin(angle));
        if (i == 0)
            path.moveTo(p);
        else
            path.lineTo(p);
    }
    path.closeSubpath();
    return path;
}

} // namespace

int markSymbols(progress::Mark mark) {
    switch (mark) {
    case progress::Mark::None:
        return 0;
    case progress::Mark::Watched:
    case progress::Mark::Traced:
        return 1;
    case progress::Mark::Written:
        return 2;
    case progress::Mark::WrittenWithEndings:
        return 3;
    }
    return 0;
}

void paintMark(QPainter& painter, const QRectF& area, progress::Mark mark, const QColor& colour,
               bool alignLeft) {
    const int symbols = markSymbols(mark);
    if (symbols == 0 || area.isEmpty())
        return;
    // Symbols as high as the area allows, narrower when three would not fit side by side.
    const double gap = area.height() * 0.08;
    // For three stars in an area 30 wide and 10 high the gap is 0.8 and the side min(10, 28.4 / 3)
    // = 9.47: here the width decides, and the row fills it exactly.
    const double side = std::min(area.height(), (area.width() - gap * (symbols - 1)) / symbols);
    const double width = side * symbols + gap * (symbols - 1);
    const double left = alignLeft ? area.left() : area.center().x() - width / 2;
    const double top = area.center().y() - side / 2;
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(colour);
    if (mark == progress::Mark::Watched) {
        const double r = side * 0.24;
        painter.drawEllipse(QPointF(left + side / 2, top + side / 2), r, r);
    } else {
        for (int i = 0; i < symbols; ++i)
            painter.drawPath(star(QPointF(left + i * (side + gap), top), side));
    }
    painter.restore();
}

void paintCompactMark(QPainter& painter, const QRectF& area, progress::Mark mark, const QColor& colour) {
    const int symbols = markSymbols(mark);
    if (symbols == 0 || area.isEmpty())
        return;
    const double w = area.width();
    const double h = area.height();
    const QPointF c = area.center();
    double side = 0;
    std::vector<QPointF> centres;
    if (symbols == 1) {
        side = std::min(w, h);
        centres = {c};
    } else if (symbols == 2) {
        // A star leaves its square's lower corners empty: neighbours may overlap their squares a little.
        side = std::min(std::max(w, h) / 2 * 1.1, std::min(w, h));
        centres = w >= h ? std::vector<QPointF>{c - QPointF(side / 2, 0), c + QPointF(side / 2, 0)}
                         : std::vector<QPointF>{c - QPointF(0, side / 2), c + QPointF(0, side / 2)};
    } else {
        // Half the shorter side, so that two lines of squares fit: in a 20 by 20 area the upper
        // star takes x 5 to 15, the lower ones 0 to 10 and 10 to 20.
        side = std::min(w, h) / 2;
        centres = {c - QPointF(0, side / 2), c + QPointF(-side / 2, side / 2),
                   c + QPointF(side / 2, side / 2)};
    }
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(colour);
    for (const QPointF& centre : centres) {
        if (mark == progress::Mark::Watched) {
            const double r = side * 0.24;
            painter.drawEllipse(centre, r, r);
        } else {
            // The list holds the middle of each symbol, while star() wants the top left corner of
            // its square.
            painter.drawPath(star(centre - QPointF(side / 2, side / 2), side));
        }
    }
    painter.restore();
}

QString markWords(progress::Mark mark) {
    switch (mark) {
    case progress::Mark::None:
        return {};
    case progress::Mark::Watched:
        return QStringLiteral("ひつじゅんを みた");
    case progress::Mark::Traced:
        return QStringLiteral("なぞって かけた");
    case progress::Mark::Written:
        return QStringLiteral("みないで かけた");
    case progress::Mark::WrittenWithEndings:
        return QStringLiteral("とめ・はね・はらいまで かけた");
    }
    return {};
}

} // namespace sheets
