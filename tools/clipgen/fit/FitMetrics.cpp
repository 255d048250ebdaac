/*
 * Measures how well a fitted character's pen paths cover its glyph, partly against the outline and
 * partly on a raster. measureFit first samples the paths for how far they leave the glyph, then
 * builds for each stroke a field of distances from the ink pixels to its path, and reads coverage,
 * shares and reach from those fields. The fields are indexed by a pixel's place in the ink list,
 * not in the grid, so `slot` and `ink` must stay in step. Last, it compares the scaled paths with
 * one another for stretches that run together.
 */
#include "tools/clipgen/fit/FitMetrics.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include <QPolygonF>

#include "tools/clipgen/fit/Raster.h"

namespace clipgen::fit {

namespace {

double hypot2(double x, double y) {
    return std::sqrt(x * x + y * y);
}

// Clamping t keeps the nearest point on the segment: for a (0,0), b (10,0) and p (13,4), t falls
// from 1.3 to 1 and the distance is 5. A segment of no length is measured as the point a.
double segmentDistance(QPointF p, QPointF a, QPointF b) {
    const QPointF ab = b - a;
    const double len2 = QPointF::dotProduct(ab, ab);
    const double t = len2 > 1e-12 ? std::clamp(QPointF::dotProduct(p - a, ab) / len2, 0.0, 1.0) : 0.0;
    const QPointF d = p - (a + ab * t);
    return hypot2(d.x(), d.y());
}

// Distance from every glyph pixel centre within `band` of a polyline to it (raster pixels), by the pixel's
// place in `slot` (-1 off the glyph); infinity beyond the band.
std::vector<float> distanceField(const std::vector<QPointF>& line, const Grid& glyph,
                                 const std::vector<int>& slot, std::size_t inkPixels, double band) {
    // The width serves as the height as well, so the grid must be square.
    const int size = glyph.width;
    // Holds squared distances until the last loop, so the root is taken once per pixel and not
    // once per segment.
    std::vector<float> field(inkPixels, std::numeric_limits<float>::infinity());
    // A line of one point still gets one pass, with `ab` zero, and yields distances to that point.
    const std::size_t segments = line.size() > 1 ? line.size() - 1 : 1;
    for (std::size_t k = 0; k < segments; ++k) {
        const QPointF a = line[k];
        const QPointF ab = line[std::min(k + 1, line.size() - 1)] - a;
        const double len2 = QPointF::dotProduct(ab, ab);
        // Only the segment's bounding box, grown by `band` and cut to the raster, is visited. Its
        // corners lie farther out than `band`, so a finite value may exceed the band; measureFit
        // caps it.
        const int x0 = std::max(0, int(std::floor(std::min(a.x(), a.x() + ab.x()) - band)));
        const int x1 = std::min(size - 1, int(std::ceil(std::max(a.x(), a.x() + ab.x()) + band)));
        const int y0 = std::max(0, int(std::floor(std::min(a.y(), a.y() + ab.y()) - band)));
        const int y1 = std::min(size - 1, int(std::ceil(std::max(a.y(), a.y() + ab.y()) + band)));
        for (int y = y0; y <= y1; ++y)
            for (int x = x0; x <= x1; ++x) {
                const int at = slot[glyph.index(x, y)];
                if (at < 0)
                    continue;
                const double px = x + 0.5 - a.x(), py = y + 0.5 - a.y();
                const double t =
                    len2 > 1e-12 ? std::clamp((px * ab.x() + py * ab.y()) / len2, 0.0, 1.0) : 0.0;
                const double dx = px - t * ab.x(), dy = py - t * ab.y();
                field[std::size_t(at)] = std::min(field[std::size_t(at)], float(dx * dx + dy * dy));
            }
    }
    for (float& f : field)
        f = std::sqrt(f);
    return field;
}

} // namespace

// Works in the glyph's own units and returns 0 when all points lie inside it or there are none.
double farthestOutside(const QPainterPath& glyph, const std::vector<QPointF>& points) {
    const QList<QPolygonF> outline = glyph.toSubpathPolygons();
    double worst = 0;
    for (const QPointF& p : points) {
        if (glyph.contains(p))
            continue;
        double d = std::numeric_limits<double>::infinity();
        for (const QPolygonF& poly : outline)
            for (qsizetype k = 0; k + 1 < poly.size(); ++k)
                d = std::min(d, segmentDistance(p, poly[k], poly[k + 1]));
        worst = std::max(worst, d);
    }
    return worst;
}

FitFigures measureFit(const FittedCharacter& fit, double scale, double revealMarginPx) {
    FitFigures f;
    f.halfWidthPx = fit.halfWidth95 * scale;
    const int size = int(std::lround(109 * scale));
    const std::size_t strokes = fit.penPaths.size();

    // (a) along each path, sampled finely, against the outline itself.
    for (const auto& path : fit.penPaths) {
        std::vector<QPointF> dense;
        for (std::size_t k = 0; k + 1 < path.size(); ++k) {
            // Pieces are at most 0.05 units long: a segment of 1.02 units gets 21. Each segment
            // adds its start but not its end, so joints are not doubled and the path's last point
            // is added after the loop.
            const int pieces = std::max(
                1,
                int(std::ceil(hypot2(path[k + 1].x() - path[k].x(), path[k + 1].y() - path[k].y()) / 0.05)));
            for (int j = 0; j < pieces; ++j)
                dense.push_back(path[k] + (path[k + 1] - path[k]) * (double(j) / pieces));
        }
        if (!path.empty())
            dense.push_back(path.back());
        f.outside.push_back(farthestOutside(fit.glyph, dense) * scale);
        f.outsidePx = std::max(f.outsidePx, f.outside.back());
    }

    // (b), (c) on the raster.
    const Grid glyph = rasterise(fit.glyph, scale, size);
    const double reveal = f.halfWidthPx + revealMarginPx;
    const double band = reveal + 8; // distances are measured this far out; beyond it a pixel counts as at it
    // `slot` and `ink` are inverse to each other: slot[ink[j]] is j, and pixels off the glyph keep
    // -1.
    std::vector<int> slot(glyph.cells.size(), -1);
    std::vector<std::size_t> ink;
    for (std::size_t i = 0; i < glyph.cells.size(); ++i)
        if (glyph.cells[i]) {
            slot[i] = int(ink.size());
            ink.push_back(i);
        }
    std::vector<std::vector<float>> fields;
    std::vector<std::vector<QPointF>> pixelPaths;
    for (const auto& path : fit.penPaths) {
        std::vector<QPointF> px;
        for (const QPointF& p : path)
            px.push_back(p * scale);
        fields.push_back(distanceField(px, glyph, slot, ink.size(), band));
        pixelPaths.push_back(std::move(px));
    }
    f.shares.assign(strokes, 0);
    // A distance cannot be below 0, so minus the half-width is the lowest reach there is; a stroke
    // that is nearest to no pixel keeps it.
    f.reach.assign(strokes, -f.halfWidthPx);
    std::size_t covered = 0;
    f.reachPx = -f.halfWidthPx;
    for (std::size_t j = 0; j < ink.size(); ++j) {
        const std::size_t i = ink[j];
        double nearest = std::numeric_limits<double>::infinity();
        std::size_t nearestStroke = 0;
        int shown = -1;
        for (std::size_t s = 0; s < strokes; ++s) {
            // Two different owners are sought. `shown` is the first stroke in order that comes
            // within `reveal`, while `nearestStroke` is the closest, the earlier one on a tie.
            // With a reveal of 50 and distances 45 and 10, the pixel is in the first stroke's
            // share but counts towards the second's reach.
            const double d = fields[s][j];
            if (d < nearest) {
                nearest = d;
                nearestStroke = s;
            }
            if (shown < 0 && d <= reveal)
                shown = int(s);
        }
        if (shown >= 0) {
            ++covered;
            ++f.shares[std::size_t(shown)];
        } else {
            ++f.uncovered;
        }
        // Caps the reach at revealMarginPx + 8 and keeps infinite distances out of the figures.
        nearest = std::min(nearest, band);
        if (strokes > 0) {
            if (nearest - f.halfWidthPx > f.reachPx) {
                f.reachPx = nearest - f.halfWidthPx;
                // Turns the grid index back into box units at the pixel's centre: at size 1090 and
                // scale 10, index 2185 is column 5, row 2, hence (0.55, 0.25).
                f.farthestPixel = QPointF((double(i % size) + 0.5) / scale, (double(i / size) + 0.5) / scale);
            }
            f.reach[nearestStroke] = std::max(f.reach[nearestStroke], nearest - f.halfWidthPx);
        }
    }
    // The part of the glyph's pixels that some stroke reveals. Only ink pixels are looked at, so
    // pen width falling outside the glyph does not change it.
    f.iou = ink.empty() ? 0 : double(covered) / double(ink.size());

    // Longest run of a later path along an earlier one: within halfWidthPx of it and heading the same way or
    // back (within 20 degrees). Crossings, even shallow ones, do not count.
    const auto heading = [](const std::vector<QPointF>& line, std::size_t k) {
        const QPointF d = line[std::min(k + 1, line.size() - 1)] - line[k > 0 ? k - 1 : 0];
        const double n = hypot2(d.x(), d.y());
        return n > 0 ? d / n : QPointF();
    };
    for (std::size_t j = 1; j < strokes; ++j) {
        const auto& later = pixelPaths[j];
        double run = 0;
        for (std::size_t k = 0; k < later.size(); ++k) {
            bool along = false;
            for (std::size_t i = 0; i < j && !along; ++i) {
                const auto& earlier = pixelPaths[i];
                std::size_t nearest = 0;
                double best = std::numeric_limits<double>::infinity();
                for (std::size_t m = 0; m < earlier.size(); ++m) {
                    const double d = hypot2(earlier[m].x() - later[k].x(), earlier[m].y() - later[k].y());
                    if (d < best) {
                        best = d;
                        nearest = m;
                    }
                }
                // The product of two unit vectors is the cosine of the angle between them, about
                // 0.94 at 20 degrees; abs() lets the opposite direction pass.
                along = best < f.halfWidthPx &&
                        std::abs(QPointF::dotProduct(heading(later, k), heading(earlier, nearest))) > 0.94;
            }
            const double step =
                k > 0 ? hypot2(later[k].x() - later[k - 1].x(), later[k].y() - later[k - 1].y()) : 0;
            // The step leading into a point counts once that point is along. For points 5 px apart
            // that are off, along, along, off, the run goes 0, 5, 10, 0 and 10 is kept.
            run = along ? run + step : 0;
            f.overlapPx = std::max(f.overlapPx, run);
        }
    }
    return f;
}

} // namespace clipgen::fit
