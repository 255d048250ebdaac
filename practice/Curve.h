#pragma once
// Plane curves as point lists: arc length, even resampling and the discrete Frechet distance. The stroke
// checker's arithmetic, kept apart so that it can be tested on its own.
//
// All functions are pure and take any unit; they never throw.

#include <span>
#include <vector>

#include <QPointF>

namespace practice {

// The summed length of the segments between consecutive points; 0 for fewer than two points.
double pathLength(std::span<const QPointF> points);

// `count` points (at least 2) spaced evenly along the arc length of `points`: the first and the last are the
// path's own ends. A path of no length gives `count` copies of its first point; an empty one an empty list.
std::vector<QPointF> resample(std::span<const QPointF> points, int count);

// The larger side of the box around the points: how big a stroke is, whatever its direction; 0 for none.
double extentOf(std::span<const QPointF> points);

// The mean of the points; (0, 0) for none.
QPointF centroid(std::span<const QPointF> points);

// The discrete Frechet distance: the shortest leash that lets two walkers go from the first to the last point
// of each list, each only ever stepping forward. Direction matters: a path and its reverse are far apart.
// Both lists must hold at least one point; O(size(a) * size(b)) time, O(size(b)) memory.
double discreteFrechet(std::span<const QPointF> a, std::span<const QPointF> b);

// The discrete Frechet distance with loose ends: up to `looseA` points at each end of `a`, and `looseB` at
// each end of `b`, may be left out of the walk (a stroke begun late or stopped short, or run on too far, is
// not held against the shape). `offset` is the mean of (b point - a point) over the walk's pairs: the shift
// that lays `a` best on `b`. Both lists must hold at least one point; O(size(a) * size(b)) time and memory.
struct LooseMatch {
    double distance = 0;
    QPointF offset;
};
LooseMatch looseFrechet(std::span<const QPointF> a, std::span<const QPointF> b, int looseA, int looseB);

} // namespace practice
