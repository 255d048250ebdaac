#pragma once
// A line through points with the arc length at every point, so that it can be followed to any length:
// a stroke's pen path in the program, a stroke's centre-line in the generator.
//
// Immutable value; all functions are const and may be called from any thread.

#include <vector>

#include <QPointF>

namespace strokes {

class Polyline {
public:
    // At least two points (two equal points make a line of zero length, a dot); throws
    // std::invalid_argument for fewer.
    explicit Polyline(std::vector<QPointF> points);

    const std::vector<QPointF>& points() const { return m_points; }
    double length() const { return m_lengths.back(); }
    QPointF start() const { return m_points.front(); }
    QPointF end() const { return m_points.back(); }

    // The point at arc length s (clamped to 0..length()).
    QPointF pointAt(double s) const;
    // The unit tangent at arc length s, from the nearest segment of non-zero length; (1, 0) for a dot.
    QPointF tangentAt(double s) const;
    // The points from the start up to arc length s, ending exactly at pointAt(s).
    std::vector<QPointF> prefix(double s) const;
    // The smallest distance from p to the line.
    double distanceTo(QPointF p) const;

private:
    std::vector<QPointF> m_points;
    std::vector<double> m_lengths; // m_lengths[i]: arc length from the start to m_points[i]
};

// The distance between two points, and from p to the segment a-b (to a itself when a == b).
double distance(QPointF a, QPointF b);
double distanceToSegment(QPointF p, QPointF a, QPointF b);
// Where the segment from `from` to `to` first meets the line, as the distance from `from`; -1 if it does not.
double firstCrossing(QPointF from, QPointF to, const Polyline& line);

} // namespace strokes
