#pragma once
// SVG path data as KanjiVG writes it, turned into one pen movement that can be drawn part by part.
//
// Parsing covers the whole path grammar that stroke data uses (M L H V C S Q T Z, absolute and relative,
// numbers run together as in "0.5.5" or "1-2"). Elliptical arcs never occur in stroke data and are refused.

#include <string_view>
#include <vector>

#include <QPointF>

#include "strokes/Polyline.h"

namespace clipgen {

// One cubic Bezier piece. Lines and quadratics are raised to cubics so that one sampler serves all.
struct Cubic {
    QPointF p0, c1, c2, p1;
};

// Parses path data that describes a single pen movement (one moveto, then drawing commands).
// Throws std::runtime_error whose text names the path and the fault, for a malformed path, an arc, or a
// second moveto (a stroke is one movement of the pen).
std::vector<Cubic> parsePathData(std::string_view d);

// A polyline through the cubics, sampled at `stepsPerCubic` evenly spaced parameters of each, with the arc
// length at every point: lets a stroke be drawn up to any length. Samples that would make a segment of no
// length are left out (they would give no tangent); a path of no length gives a dot of two equal points.
// Throws std::invalid_argument for no cubics.
strokes::Polyline toPolyline(const std::vector<Cubic>& cubics, int stepsPerCubic = 48);

} // namespace clipgen
