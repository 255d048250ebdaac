#pragma once
// The child's pencil line as the boards draw it: a smooth line through the reported points (quadratic
// pieces between midpoints, so that a mouse's corners round), in the pencil's grey. Drawing only (QtGui),
// in the board's pixels.

#include <vector>

#include <QColor>
#include <QPainterPath>
#include <QPointF>

class QPainter;

namespace pencil {

inline constexpr double kWidth = 5;
inline const QColor kColour{0x4A, 0x4A, 0x55};

QPainterPath path(const std::vector<QPointF>& points);
// The line at `opacity` (0..1), `width` wide, in `colour`.
void draw(QPainter& painter, const std::vector<QPointF>& points, double opacity, double width = kWidth,
          const QColor& colour = kColour);

} // namespace pencil
