#include "strokes/OwnPen.h"

#include <stdexcept>

#include <QPainterPathStroker>
#include <QPolygonF>

#include "strokes/Simplify.h"

namespace strokes {

namespace {

// How far the thinned centre-line may stray from the sampled one, in box units (a thousandth of the
// pen's width on the finest sheet).
constexpr double kCentreTolerance = 0.005;

} // namespace

QPainterPath ownPenGlyph(const std::vector<std::vector<QPointF>>& centreLines, double halfWidth) {
    QPainterPath out;
    out.setFillRule(Qt::WindingFill);
    QPainterPathStroker stroker;
    stroker.setWidth(2 * halfWidth);
    stroker.setCapStyle(Qt::RoundCap);
    stroker.setJoinStyle(Qt::RoundJoin);
    for (const std::vector<QPointF>& points : centreLines) {
        if (points.empty())
            throw std::invalid_argument("A centre-line needs at least one point.");
        const QPolygonF centre = simplifiedRun(QPolygonF(points.begin(), points.end()), kCentreTolerance);
        QPainterPath line(centre.front());
        for (qsizetype i = 1; i < centre.size(); ++i)
            line.lineTo(centre[i]);
        if (line.length() < 1e-6) // a dot: a tiny line, so that the stroker gives its disc
            line.lineTo(centre.front() + QPointF(1e-3, 0));
        out.addPath(stroker.createStroke(line));
    }
    return out;
}

} // namespace strokes
