/*
 * Builds one path from a stroke's points and strokes it in a single pass with a round pen.
 */
#include "app/Pencil.h"

#include <QPainter>
#include <QPen>

namespace pencil {

// `points` must not be empty; draw() checks this before calling.
QPainterPath path(const std::vector<QPointF>& points) {
    QPainterPath path(points.front());
    if (points.size() == 1) {
        path.lineTo(points.front());
        return path;
    }
    // Each inner point only bends the curve, which ends at the next midpoint: (0, 0), (10, 0),
    // (10, 10) curves to (10, 5), then goes straight to the last point.
    for (std::size_t i = 1; i + 1 < points.size(); ++i)
        path.quadTo(points[i], (points[i] + points[i + 1]) / 2);
    path.lineTo(points.back());
    return path;
}

void draw(QPainter& painter, const std::vector<QPointF>& points, double opacity, double width,
          const QColor& colour) {
    if (points.empty() || opacity <= 0)
        return;
    QColor c = colour;
    c.setAlphaF(static_cast<float>(std::min(opacity, 1.0)));
    painter.save();
    painter.setPen(QPen(c, width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(path(points));
    painter.restore();
}

} // namespace pencil
