/*
 * Thins a run recursively: the point farthest from the chord between two kept points stays if it
 * is beyond the tolerance, and the parts on either side of it are then treated alike.
 */
#include "strokes/Simplify.h"

#include <cmath>

namespace strokes {

namespace {

// Appends the points after `first` up to and including `last` that must stay.
void keepAfter(const QPolygonF& run, qsizetype first, qsizetype last, double tolerance, QPolygonF& out) {
    const QPointF a = run[first];
    const QPointF ab = run[last] - a;
    const double len = std::hypot(ab.x(), ab.y());
    double worst = 0;
    qsizetype at = -1;
    for (qsizetype i = first + 1; i < last; ++i) {
        const QPointF ap = run[i] - a;
        // In a closed run the ends coincide and the chord has no direction, so the distance to
        // that shared point serves instead.
        const double d =
            len > 0 ? std::abs(ab.x() * ap.y() - ab.y() * ap.x()) / len : std::hypot(ap.x(), ap.y());
        if (d > worst) {
            worst = d;
            at = i;
        }
    }
    if (at >= 0 && worst > tolerance) {
        keepAfter(run, first, at, tolerance, out);
        keepAfter(run, at, last, tolerance, out);
    } else {
        // Each call adds only its last point, so a split point is not written twice.
        out << run[last];
    }
}

} // namespace

QPolygonF simplifiedRun(const QPolygonF& run, double tolerance) {
    if (run.size() < 3)
        return run;
    QPolygonF out;
    out << run.front();
    keepAfter(run, 0, run.size() - 1, tolerance, out);
    return out;
}

} // namespace strokes
