#pragma once
// Thinning of polylines made of many short straight segments (pen stamps merged by path arithmetic, sampled
// centre-lines), so that they cost less to store and to print without a visible change.

#include <QPolygonF>

namespace strokes {

// Douglas-Peucker: the points of `run` that a straight line within `tolerance` (in the run's units) of them
// cannot stand for, in order, always with its first and last point. A run of fewer than three points comes
// back unchanged.
QPolygonF simplifiedRun(const QPolygonF& run, double tolerance);

} // namespace strokes
