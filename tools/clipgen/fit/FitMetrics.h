#pragma once
// How well pen paths sit on a glyph, measured on a raster of the writing box at a given scale.
//
// A stroke's share is the glyph's pixels within `reveal` of its pen path that no earlier stroke's share
// holds: the ink the renderer reveals as the union of discs swept along the paths. Distances are in pixels of
// the raster; the thresholds the clips need are stated for a 640-pixel box.

#include <vector>

#include "tools/clipgen/fit/GlyphFit.h"

namespace clipgen::fit {

struct FitFigures {
    double halfWidthPx = 0;      // the fit's halfWidth95 in pixels
    double outsidePx = 0;        // farthest a pen-path point lies outside the glyph (0 when all are inside)
    double reachPx = 0;          // farthest a glyph pixel lies from every pen path, less halfWidthPx (up to
                                 // the reveal radius + 8 px, where measuring stops)
    double iou = 0;              // union of the strokes' shares against the glyph
    double overlapPx = 0;        // longest run of a pen path along an earlier stroke's (see measureFit)
    QPointF farthestPixel;       // where reachPx is measured, box units
    int uncovered = 0;           // glyph pixels farther than the reveal radius from every path
    std::vector<int> shares;     // pixels in each stroke's share
    std::vector<double> reach;   // per stroke: farthest pixel nearest to that stroke's path, less halfWidthPx
    std::vector<double> outside; // per stroke: farthest point outside the glyph
};

// `scale`: raster pixels per box unit (640 / 109 for the clips). `revealMarginPx`: the reveal radius is
// halfWidth95 plus this many pixels.
FitFigures measureFit(const FittedCharacter& fit, double scale, double revealMarginPx = 4);

// The largest distance, in box units, from a point of `points` to `glyph` (0 for points inside it).
double farthestOutside(const QPainterPath& glyph, const std::vector<QPointF>& points);

} // namespace clipgen::fit
