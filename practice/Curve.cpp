/*
 * Measures polylines and compares their courses, in whatever units the points have. resample()
 * spaces points evenly by arc length, which suits the two Fréchet functions, as they pair up
 * points and not the segments between them. Both fill a table of shortest leashes in squared
 * lengths and take the root once at the end. looseFrechet() also keeps the steps, to walk the best
 * match back and average its offsets.
 */
#include "practice/Curve.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace practice {

namespace {

double distance(QPointF a, QPointF b) {
    const double dx = a.x() - b.x(), dy = a.y() - b.y();
    return std::sqrt(dx * dx + dy * dy);
}

// The walks compare leashes only: squared lengths order the same, without a root per cell.
double squaredDistance(QPointF a, QPointF b) {
    const double dx = a.x() - b.x(), dy = a.y() - b.y();
    return dx * dx + dy * dy;
}

} // namespace

double extentOf(std::span<const QPointF> points) {
    if (points.empty())
        return 0;
    // The longer side of the bounding box: points spanning 0.3 by 0.5 give 0.5.
    const auto [left, right] =
        std::minmax_element(points.begin(), points.end(), [](QPointF a, QPointF b) { return a.x() < b.x(); });
    const auto [top, bottom] =
        std::minmax_element(points.begin(), points.end(), [](QPointF a, QPointF b) { return a.y() < b.y(); });
    return std::max(right->x() - left->x(), bottom->y() - top->y());
}

double pathLength(std::span<const QPointF> points) {
    double length = 0;
    for (std::size_t i = 1; i < points.size(); ++i)
        length += distance(points[i - 1], points[i]);
    return length;
}

std::vector<QPointF> resample(std::span<const QPointF> points, int count) {
    if (points.empty())
        return {};
    // At least both ends are returned; a count of 1 would also make the step below divide by zero.
    count = std::max(count, 2);
    const double total = pathLength(points);
    std::vector<QPointF> out;
    out.reserve(static_cast<std::size_t>(count));
    // A single point or coinciding points have no length to divide, so the first is repeated. From
    // here on there are at least two points, which points[segment + 1] relies on.
    if (total <= 0) {
        out.assign(static_cast<std::size_t>(count), points.front());
        return out;
    }
    out.push_back(points.front());
    // A length of 1 and a count of 5 give a step of 0.25, with targets 0.25, 0.5 and 0.75 between
    // the two ends.
    const double step = total / (count - 1);
    double walked = 0; // arc length at points[segment]
    std::size_t segment = 0;
    for (int k = 1; k < count - 1; ++k) {
        const double target = k * step;
        double segmentLength = distance(points[segment], points[segment + 1]);
        // Targets only grow, so the search carries on from the last segment. The size check holds
        // it on the final segment if rounding puts a target past the end, and the clamp then
        // yields the end point.
        while (walked + segmentLength < target && segment + 2 < points.size()) {
            walked += segmentLength;
            ++segment;
            segmentLength = distance(points[segment], points[segment + 1]);
        }
        const double t = segmentLength > 0 ? std::clamp((target - walked) / segmentLength, 0.0, 1.0) : 0.0;
        out.push_back(points[segment] + (points[segment + 1] - points[segment]) * t);
    }
    out.push_back(points.back());
    return out;
}

// The mean of the points, not weighted by length: closely spaced stretches pull it towards them.
QPointF centroid(std::span<const QPointF> points) {
    if (points.empty())
        return {};
    QPointF sum;
    for (const QPointF& p : points)
        sum += p;
    return sum / static_cast<double>(points.size());
}

// Both paths need at least one point. For (0,0), (1,0) against (0,1), (1,1) the first row is 1, 2;
// the last cell takes the diagonal 1 and its own squared distance 1, giving a leash of 1.
double discreteFrechet(std::span<const QPointF> a, std::span<const QPointF> b) {
    // Row by row over a: row[j] is the shortest leash from (0, 0) to (i, j).
    std::vector<double> row(b.size());
    row[0] = squaredDistance(a[0], b[0]);
    for (std::size_t j = 1; j < b.size(); ++j)
        row[j] = std::max(row[j - 1], squaredDistance(a[0], b[j]));
    for (std::size_t i = 1; i < a.size(); ++i) {
        double diagonal = row[0]; // (i-1, j-1) for the next j
        row[0] = std::max(row[0], squaredDistance(a[i], b[0]));
        for (std::size_t j = 1; j < b.size(); ++j) {
            const double up = row[j]; // (i-1, j)
            const double reach = std::min({diagonal, up, row[j - 1]});
            // Saved before row[j] is overwritten, as the next column needs the previous row's
            // value.
            diagonal = up;
            row[j] = std::max(reach, squaredDistance(a[i], b[j]));
        }
    }
    return std::sqrt(row.back());
}

// As above, but at each end of the match one of the paths may leave out up to its loose number of
// points. Both paths must be non-empty.
LooseMatch looseFrechet(std::span<const QPointF> a, std::span<const QPointF> b, int looseA, int looseB) {
    const std::size_t n = a.size(), m = b.size();
    // At least one point stays: a looseness of 10 on 4 points becomes 3.
    const std::size_t freeA = static_cast<std::size_t>(std::clamp(looseA, 0, static_cast<int>(n) - 1));
    const std::size_t freeB = static_cast<std::size_t>(std::clamp(looseB, 0, static_cast<int>(m) - 1));
    // leash[i*m+j]: the shortest leash of a walk from an allowed start to (i, j); from[]: where it came from.
    enum Step : unsigned char { Begin, FromA, FromB, FromBoth };
    std::vector<double> leash(n * m);
    std::vector<Step> from(n * m);
    for (std::size_t i = 0; i < n; ++i) {
        for (std::size_t j = 0; j < m; ++j) {
            const double here = squaredDistance(a[i], b[j]);
            double best = std::numeric_limits<double>::infinity();
            Step step = Begin;
            // No leash is below 0, so the strict comparisons that follow leave an allowed start as
            // Begin.
            if ((i == 0 && j <= freeB) || (j == 0 && i <= freeA))
                best = 0;
            // Tried first, so that on a tie the walk advances on both paths and counts fewer
            // pairs.
            if (i > 0 && j > 0 && leash[(i - 1) * m + j - 1] < best)
                best = leash[(i - 1) * m + j - 1], step = FromBoth;
            if (i > 0 && leash[(i - 1) * m + j] < best)
                best = leash[(i - 1) * m + j], step = FromA;
            if (j > 0 && leash[i * m + j - 1] < best)
                best = leash[i * m + j - 1], step = FromB;
            leash[i * m + j] = std::max(best, here);
            from[i * m + j] = step;
        }
    }
    // The best allowed end: the last point of one path with one of the last points of the other.
    std::size_t endI = n - 1, endJ = m - 1;
    // Starts from the full ends; a trimmed end has to be strictly better to replace them.
    for (std::size_t j = m - 1 - freeB; j < m; ++j)
        if (leash[(n - 1) * m + j] < leash[endI * m + endJ])
            endI = n - 1, endJ = j;
    for (std::size_t i = n - 1 - freeA; i < n; ++i)
        if (leash[i * m + m - 1] < leash[endI * m + endJ])
            endI = i, endJ = m - 1;

    LooseMatch match{std::sqrt(leash[endI * m + endJ]), {}};
    QPointF sum;
    int pairs = 0;
    // Each step back lowers i or j, and (0, 0) is a Begin, so the loop ends with at least one
    // pair. The mean of b - a is the shift that brings a onto b: if b lies 0.1 to the right
    // throughout, it is (0.1, 0).
    for (std::size_t i = endI, j = endJ;;) {
        sum += b[j] - a[i];
        ++pairs;
        const Step step = from[i * m + j];
        if (step == Begin)
            break;
        i -= step == FromA || step == FromBoth;
        j -= step == FromB || step == FromBoth;
    }
    match.offset = sum / pairs;
    return match;
}

} // namespace practice
