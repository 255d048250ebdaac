#include "practice/StrokeCheck.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

#include "practice/Curve.h"

namespace practice {

namespace {

bool allFinite(std::span<const QPointF> points) {
    return std::all_of(points.begin(), points.end(),
                       [](QPointF p) { return std::isfinite(p.x()) && std::isfinite(p.y()); });
}

// The points without repeats: a pen resting in place adds nothing to the course.
std::vector<QPointF> cleaned(std::span<const QPointF> points) {
    std::vector<QPointF> out;
    out.reserve(points.size());
    for (const QPointF& p : points)
        if (out.empty() || out.back() != p)
            out.push_back(p);
    return out;
}

std::vector<QPointF> shifted(std::vector<QPointF> points, QPointF by) {
    for (QPointF& p : points)
        p += by;
    return points;
}

double distanceBetween(QPointF a, QPointF b) {
    return std::hypot(a.x() - b.x(), a.y() - b.y());
}

// The distance from `p` to the segment a-b.
double distanceToSegment(QPointF p, QPointF a, QPointF b) {
    const QPointF ab = b - a;
    const double squared = QPointF::dotProduct(ab, ab);
    const double t = squared > 0 ? std::clamp(QPointF::dotProduct(p - a, ab) / squared, 0.0, 1.0) : 0.0;
    return distanceBetween(p, a + ab * t);
}

// How far `p` lies from the end of `stroke` (evenly resampled): from its last stretch, or from its run-on
// past the end along its last heading, as long again as that stretch.
double distanceFromEnd(QPointF p, const std::vector<QPointF>& stroke, double slack) {
    const std::size_t last = stroke.size() - 1;
    const std::size_t stretch = std::max<std::size_t>(1, static_cast<std::size_t>(std::lround(slack * last)));
    double best = std::numeric_limits<double>::infinity();
    for (std::size_t i = last - stretch; i < last; ++i)
        best = std::min(best, distanceToSegment(p, stroke[i], stroke[i + 1]));
    // A hand runs on along the way it was last going, not along the chord of the whole last stretch.
    const QPointF heading = stroke[last] - stroke[last - 1];
    const double headingLength = std::hypot(heading.x(), heading.y());
    if (headingLength <= 0)
        return best;
    const double runOnLength = pathLength(std::span(stroke).subspan(last - stretch));
    const QPointF runOn = stroke[last] + heading * (runOnLength / headingLength);
    return std::min(best, distanceToSegment(p, stroke[last], runOn));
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
    if (!allFinite(attempt) || !allFinite(expected)) {
        result.miss = Miss::NotFinite;
        return result;
    }
    const std::vector<QPointF> want = cleaned(expected);
    const std::vector<QPointF> got = cleaned(attempt);
    if (want.size() < 2 || got.size() < 2) {
        result.miss = Miss::Length;
        if (!got.empty() && !want.empty())
            m.startDistance = distanceBetween(got[0], want[0]);
        return result;
    }

    const double size = std::max(extentOf(want), tolerances.smallestSize);
    m.startTolerance = std::min(tolerances.startPerSize * size, tolerances.startCeiling);
    m.endTolerance = std::min(tolerances.endPerSize * size, tolerances.endCeiling);
    m.shapeTolerance =
        std::min(tolerances.shapeFloor + tolerances.shapePerSize * size, tolerances.shapeCeiling);

    const std::vector<QPointF> wantEven = resample(want, tolerances.samples);
    const std::vector<QPointF> gotEven = resample(got, tolerances.samples);
    // Lengths at a coarse step, so that a trembling hand's tiny zig-zags do not count, however densely the
    // device reports them.
    m.lengthRatio = steadyLength(got, tolerances.coarseStep) / steadyLength(want, tolerances.coarseStep);

    // The start may be anywhere on the stroke's first stretch: a pen often touches down a little late.
    const int last = tolerances.samples - 1;
    const int leading = std::max(1, static_cast<int>(std::lround(tolerances.startSlack * last)));
    m.startDistance = std::numeric_limits<double>::infinity();
    for (int i = 0; i <= leading; ++i)
        m.startDistance = std::min(m.startDistance, distanceBetween(got[0], wantEven[std::size_t(i)]));

    m.endDistance = distanceFromEnd(got.back(), wantEven, tolerances.endSlack);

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
    else if (m.endDistance > m.endTolerance)
        result.miss = Miss::End;
    result.accepted = result.miss == Miss::None;
    return result;
}

double steadyLength(std::span<const QPointF> points, double step) {
    if (points.empty())
        return 0;
    // The path walked through the means of runs of points each about `step` across: a run's mean is where
    // the hand was, whatever jitter its points carry and however many there are. The ends count as they are.
    double length = 0;
    QPointF previous = points.front();
    QPointF runStart = points.front();
    QPointF sum;
    int count = 0;
    for (const QPointF& p : points) {
        if (count > 0 && distanceBetween(runStart, p) >= step) {
            const QPointF mean = sum / count;
            length += distanceBetween(previous, mean);
            previous = mean;
            runStart = p;
            sum = QPointF();
            count = 0;
        }
        sum += p;
        ++count;
    }
    if (count > 0)
        length += distanceBetween(previous, sum / count);
    return length + distanceBetween(sum / std::max(count, 1), points.back());
}

const char* missName(Miss miss) {
    switch (miss) {
    case Miss::None:
        return "none";
    case Miss::NotFinite:
        return "not finite";
    case Miss::Direction:
        return "direction";
    case Miss::Start:
        return "start";
    case Miss::Shape:
        return "shape";
    case Miss::Length:
        return "length";
    case Miss::End:
        return "end";
    }
    return "?";
}

} // namespace practice
