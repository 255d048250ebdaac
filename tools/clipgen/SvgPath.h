#pragma once
// SVG path data as KanjiVG writes it, turned into one pen movement that can be drawn part by part.
//
// Parsing covers the whole path grammar that stroke data uses (M L H V C S Q T Z, absolute and relative,
// numbers run together as in "0.5.5" or "1-2"). Elliptical arcs never occur in stroke data and are refused.

#include <string_view>
#include <vector>

#include <QPointF>

namespace clipgen {

// One cubic Bezier piece. Lines and quadratics are raised to cubics so that one sampler serves all.
struct Cubic {
    QPointF p0, c1, c2, p1;
};

// Parses path data that describes a single pen movement (one moveto, then drawing commands).
// Throws std::runtime_error whose text names the path and the fault, for a malformed path, an arc, or a
// second moveto (a stroke is one movement of the pen).
std::vector<Cubic> parsePathData(std::string_view d);

// A polyline through a curve with the arc length at every point: lets a stroke be drawn up to any length.
class Polyline {
public:
    // Samples every cubic at `stepsPerCubic` evenly spaced parameters. Needs at least one cubic.
    explicit Polyline(const std::vector<Cubic>& cubics, int stepsPerCubic = 48);

    const std::vector<QPointF>& points() const { return m_points; }
    double length() const { return m_lengths.back(); }
    QPointF start() const { return m_points.front(); }
    QPointF end() const { return m_points.back(); }

    // The point at arc length s (clamped to 0..length()).
    QPointF pointAt(double s) const;
    // The unit tangent at arc length s, from the nearest segment of non-zero length.
    QPointF tangentAt(double s) const;
    // The points from the start up to arc length s, ending exactly at pointAt(s).
    std::vector<QPointF> prefix(double s) const;
    // The smallest distance from p to the polyline.
    double distanceTo(QPointF p) const;

private:
    std::size_t segmentAt(double s) const;

    std::vector<QPointF> m_points;
    std::vector<double> m_lengths; // m_lengths[i]: arc length from the start to m_points[i]
};

} // namespace clipgen
