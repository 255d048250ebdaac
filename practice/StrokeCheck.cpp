#include "practice/StrokeCheck.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

#include "practice/Curve.h"

namespace practice {

namespace {

// The points that are finite, without repeats: a pen resting in place adds nothing to the course.
std::vector<QPointF> cleaned(std::span<const QPointF> points) {
    std::vector<QPointF> out;
    out.reserve(points.size());
    for (const QPointF& p : points) {
        if (!std::isfinite(p.x()) || !std::isfinite(p.y()))
            continue;
        if (out.empty() || out.back() != p)
            out.push_back(p);
    }
    return out;
}

double sizeOf(std::span<const QPointF> points) {
    const auto [left, right] =
        std::minmax_element(points.begin(), points.end(), [](QPointF a, QPointF b) { return a.x() < b.x(); });
    const auto [top, bottom] =
        std::minmax_element(points.begin(), points.end(), [](QPointF a, QPointF b) { return a.y() < b.y(); });
    return std::max(right->x() - left->x(), bottom->y() - top->y());
}

std::vector<QPointF> shifted(std::vector<QPointF> points, QPointF by) {
    for (QPointF& p : points)
        p += by;
    return points;
}

double distanceBetween(QPointF a, QPointF b) {
    return std::hypot(a.x() - b.x(), a.y() - b.y());
}

// The path resampled at about `step` spacing (3 to 400 points).
std::vector<QPointF> coarse(const std::vector<QPointF>& points, double step) {
    const double count = std::ceil(pathLength(points) / step) + 1;
    return resample(points, static_cast<int>(std::clamp(count, 3.0, 400.0)));
}

// The shape with the place set aside: the attempt is laid on the stroke by its centroid, then by the mean
// shift of the pairs the walk matched, which is right even when an end is missing.
double shapeDistance(const std::vector<QPointF>& attempt, const std::vector<QPointF>& stroke, int loose) {
    const std::vector<QPointF> rough = shifted(attempt, centroid(stroke) - centroid(attempt));
    const LooseMatch first = looseFrechet(rough, stroke, loose, loose);
    const LooseMatch second = looseFrechet(shifted(rough, first.offset), stroke, loose, loose);
    return std::min(first.distance, second.distance);
}

} // namespace

CheckResult checkStroke(std::span<const QPointF> expected, std::span<const QPointF> attempt,
                        const Tolerances& tolerances) {
    CheckResult result;
    Measures& m = result.measures;
    const std::vector<QPointF> want = cleaned(expected);
    const std::vector<QPointF> got = cleaned(attempt);
    if (want.size() < 2 || got.size() < 2) {
        result.miss = Miss::Length;
        if (!got.empty() && !want.empty())
            m.startDistance = distanceBetween(got[0], want[0]);
        return result;
    }

    const double size = std::max(sizeOf(want), tolerances.smallestSize);
    m.startTolerance = std::min(tolerances.startPerSize * size, tolerances.startCeiling);
    m.shapeTolerance =
        std::min(tolerances.shapeFloor + tolerances.shapePerSize * size, tolerances.shapeCeiling);

    const std::vector<QPointF> wantEven = resample(want, tolerances.samples);
    const std::vector<QPointF> gotEven = resample(got, tolerances.samples);
    // Lengths at a coarse step, so that a trembling hand's tiny zig-zags do not count.
    const std::vector<QPointF> wantCoarse = coarse(want, tolerances.coarseStep);
    const std::vector<QPointF> gotCoarse = coarse(got, tolerances.coarseStep);
    m.lengthRatio = pathLength(gotCoarse) / pathLength(wantCoarse);

    // The start may be anywhere on the stroke's first stretch: a pen often touches down a little late.
    const int last = tolerances.samples - 1;
    const int leading = std::max(1, static_cast<int>(std::lround(tolerances.startSlack * last)));
    m.startDistance = std::numeric_limits<double>::infinity();
    for (int i = 0; i <= leading; ++i)
        m.startDistance = std::min(m.startDistance, distanceBetween(got[0], wantEven[std::size_t(i)]));

    const int loose = static_cast<int>(std::lround(tolerances.looseEnds * last));
    m.shapeDistance = shapeDistance(gotEven, wantEven, loose);
    const std::vector<QPointF> wantReversed(wantEven.rbegin(), wantEven.rend());
    m.reversedShapeDistance = shapeDistance(gotEven, wantReversed, loose);

    // Backwards when the stroke reversed is what the attempt looks like: beyond the shape's limit, or, on a
    // stroke so short that a wobble reaches the limit, fitting the reverse at least twice as well. A
    // scribble that happens to lie nearer the reverse is just a wrong shape.
    const bool fitsReverse =
        m.reversedShapeDistance < m.shapeDistance && m.reversedShapeDistance <= 2 * m.shapeTolerance;
    if (fitsReverse && (m.shapeDistance > m.shapeTolerance || m.reversedShapeDistance * 2 <= m.shapeDistance))
        result.miss = Miss::Direction;
    else if (m.startDistance > m.startTolerance)
        result.miss = Miss::Start;
    else if (m.shapeDistance > m.shapeTolerance)
        result.miss = Miss::Shape;
    else if (m.lengthRatio < tolerances.shortestRatio || m.lengthRatio > tolerances.longestRatio)
        result.miss = Miss::Length;
    result.accepted = result.miss == Miss::None;
    return result;
}

const char* missName(Miss miss) {
    switch (miss) {
    case Miss::None:
        return "none";
    case Miss::Direction:
        return "direction";
    case Miss::Start:
        return "start";
    case Miss::Shape:
        return "shape";
    case Miss::Length:
        return "length";
    }
    return "?";
}

} // namespace practice
