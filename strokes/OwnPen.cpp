#include "strokes/OwnPen.h"

#include <QPainterPathStroker>

namespace strokes {

namespace {

constexpr double kCurveThreshold = 0.005;

} // namespace

QPainterPath ownPenGlyph(const std::vector<QPainterPath>& centreLines, double halfWidth) {
    QPainterPath out;
    out.setFillRule(Qt::WindingFill);
    QPainterPathStroker stroker;
    stroker.setWidth(2 * halfWidth);
    stroker.setCapStyle(Qt::RoundCap);
    stroker.setJoinStyle(Qt::RoundJoin);
    // The stroker's offset curves may stray this far (box units) from the true edge; its default, a
    // quarter unit, is two pixels on a printed model.
    stroker.setCurveThreshold(kCurveThreshold);
    for (QPainterPath line : centreLines) {
        if (line.length() < 1e-6) // a dot: a tiny line, so that the stroker gives its disc
            line.lineTo(line.currentPosition() + QPointF(1e-3, 0));
        out.addPath(stroker.createStroke(line));
    }
    return out;
}

} // namespace strokes
