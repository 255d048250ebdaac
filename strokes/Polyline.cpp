/*
 * Follows a chain of points by arc length and measures how other points and lines lie to it. The
 * constructor sums the segment lengths into a table once; a lookup by length then clamps its
 * argument, finds the segment by binary search in that table and interpolates inside it. The
 * distance and crossing functions need only the points and leave the table alone.
 */
#include "strokes/Polyline.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace strokes {

namespace {

// The segment [i, i+1] that holds arc length s.
std::size_t segmentAt(const std::vector<double>& lengths, double s) {
    // The first entry beyond s ends the wanted segment, so the segment starts one before it. With
    // lengths 0, 3, 7, s = 3 gives segment 1; s = 7 finds no entry beyond it and is held at the
    // last segment, 1. Needs at least two entries, or size() - 2 would wrap round.
    const auto it = std::upper_bound(lengths.begin(), lengths.end(), s);
    const std::size_t i = it == lengths.begin() ? 0 : static_cast<std::size_t>(it - lengths.begin()) - 1;
    return std::min(i, lengths.size() - 2);
}

} // namespace

double distance(QPointF a, QPointF b) {
    return std::hypot(a.x() - b.x(), a.y() - b.y());
}

double distanceToSegment(QPointF p, QPointF a, QPointF b) {
    const QPointF ab = b - a;
    const double len2 = QPointF::dotProduct(ab, ab);
    // The foot of the perpendicular from p as a share of a-b; the clamp moves it to the nearer end
    // when it falls outside the segment.
    const double t = len2 > 0 ? std::clamp(QPointF::dotProduct(p - a, ab) / len2, 0.0, 1.0) : 0.0;
    return distance(p, a + ab * t);
}

Polyline::Polyline(std::vector<QPointF> points) : m_points(std::move(points)) {
    if (m_points.size() < 2)
        throw std::invalid_argument("A polyline needs at least two points.");
    m_lengths.reserve(m_points.size());
    m_lengths.push_back(0);
    for (std::size_t i = 1; i < m_points.size(); ++i)
        m_lengths.push_back(m_lengths.back() + distance(m_points[i - 1], m_points[i]));
}

QPointF Polyline::pointAt(double s) const {
    s = std::clamp(s, 0.0, length());
    const std::size_t i = segmentAt(m_lengths, s);
    const double span = m_lengths[i + 1] - m_lengths[i];
    // The span is zero only where the line ends in repeated points; the guard keeps that from
    // dividing by zero.
    const double t = span > 0 ? (s - m_lengths[i]) / span : 0;
    return m_points[i] + (m_points[i + 1] - m_points[i]) * t;
}

QPointF Polyline::tangentAt(double s) const {
    s = std::clamp(s, 0.0, length());
    std::size_t i = segmentAt(m_lengths, s);
    // Skip segments of zero length, forwards and then backwards.
    while (i + 1 < m_points.size() - 1 && m_lengths[i + 1] == m_lengths[i])
        ++i;
    // With lengths 0, 5, 5 and s = 5 the search lands on segment 1, which has no length and none
    // after it; this step back takes the tangent from segment 0.
    while (i > 0 && m_lengths[i + 1] == m_lengths[i])
        --i;
    const QPointF d = m_points[i + 1] - m_points[i];
    const double n = std::hypot(d.x(), d.y());
    return n > 0 ? d / n : QPointF(1, 0);
}

std::vector<QPointF> Polyline::prefix(double s) const {
    s = std::clamp(s, 0.0, length());
    const std::size_t i = segmentAt(m_lengths, s);
    // At s = 0 this still gives two points, the start twice, which is enough to make another
    // Polyline.
    std::vector<QPointF> out(m_points.begin(), m_points.begin() + static_cast<std::ptrdiff_t>(i) + 1);
    out.push_back(pointAt(s));
    return out;
}

double Polyline::distanceTo(QPointF p) const {
    double best = distance(p, m_points.front());
    for (std::size_t i = 0; i + 1 < m_points.size(); ++i)
        best = std::min(best, distanceToSegment(p, m_points[i], m_points[i + 1]));
    return best;
}

double firstCrossing(QPointF from, QPointF to, const Polyline& line) {
    const QPointF d = to - from;
    double first = -1;
    const std::vector<QPointF>& p = line.points();
    for (std::size_t i = 0; i + 1 < p.size(); ++i) {
        const QPointF e = p[i + 1] - p[i];
        const double denominator = d.x() * e.y() - d.y() * e.x();
        // Parallel directions, or one of no length, have no single crossing point to solve for.
        if (std::abs(denominator) < 1e-12)
            continue;
        const QPointF w = p[i] - from;
        const double t = (w.x() * e.y() - w.y() * e.x()) / denominator; // along from-to
        const double u = (w.x() * d.y() - w.y() * d.x()) / denominator; // along the segment of the line
        // Touching at an end counts as meeting. The smallest t wins, since the line's own order
        // says nothing about which crossing is nearest to `from`.
        if (t >= 0 && t <= 1 && u >= 0 && u <= 1 && (first < 0 || t < first))
            first = t;
    }
    return first < 0 ? -1 : first * std::hypot(d.x(), d.y());
}

} // namespace strokes
