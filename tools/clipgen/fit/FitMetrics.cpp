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

double segmentDistance(QPointF p, QPointF a, QPointF b) {
    const QPointF ab = b - a;
    const double len2 = QPointF::dotProduct(ab, ab);
    const double t = len2 > 1e-12 ? std::clamp(QPointF::dotProduct(p - a, ab) / len2, 0.0, 1.0) : 0.0;
    const QPointF d = p - (a + ab * t);
    return hypot2(d.x(), d.y());
}

double polylineDistance(QPointF p, const std::vector<QPointF>& line) {
    if (line.size() == 1)
        return hypot2(p.x() - line[0].x(), p.y() - line[0].y());
    double best = std::numeric_limits<double>::infinity();
    for (std::size_t k = 0; k + 1 < line.size(); ++k)
        best = std::min(best, segmentDistance(p, line[k], line[k + 1]));
    return best;
}

// Distance from every pixel centre to a polyline (raster pixels): exact within `band`, the distance to the
// nearest vertex pixel beyond it.
std::vector<float> distanceField(const std::vector<QPointF>& line, int size, double band) {
    Grid seeds{size, size, std::vector<std::uint8_t>(std::size_t(size) * size)};
    for (const QPointF& p : line) {
        const int x = std::clamp(int(p.x()), 0, size - 1);
        const int y = std::clamp(int(p.y()), 0, size - 1);
        seeds.cells[seeds.index(x, y)] = 1;
    }
    std::vector<float> field = distanceTo(seeds, true);
    const std::size_t segments = line.size() > 1 ? line.size() - 1 : 1;
    for (std::size_t k = 0; k < segments; ++k) {
        const QPointF a = line[k];
        const QPointF b = line[std::min(k + 1, line.size() - 1)];
        const int x0 = std::max(0, int(std::floor(std::min(a.x(), b.x()) - band)));
        const int x1 = std::min(size - 1, int(std::ceil(std::max(a.x(), b.x()) + band)));
        const int y0 = std::max(0, int(std::floor(std::min(a.y(), b.y()) - band)));
        const int y1 = std::min(size - 1, int(std::ceil(std::max(a.y(), b.y()) + band)));
        for (int y = y0; y <= y1; ++y)
            for (int x = x0; x <= x1; ++x) {
                float& f = field[std::size_t(y) * size + x];
                f = std::min(f, float(segmentDistance(QPointF(x + 0.5, y + 0.5), a, b)));
            }
    }
    return field;
}

} // namespace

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
    std::vector<std::vector<float>> fields;
    std::vector<std::vector<QPointF>> pixelPaths;
    for (const auto& path : fit.penPaths) {
        std::vector<QPointF> px;
        for (const QPointF& p : path)
            px.push_back(p * scale);
        fields.push_back(distanceField(px, size, reveal + 8));
        pixelPaths.push_back(std::move(px));
    }
    f.shares.assign(strokes, 0);
    f.reach.assign(strokes, -f.halfWidthPx);
    std::size_t inGlyph = 0, covered = 0;
    f.reachPx = -f.halfWidthPx;
    for (std::size_t i = 0; i < glyph.cells.size(); ++i) {
        if (!glyph.cells[i])
            continue;
        ++inGlyph;
        double nearest = std::numeric_limits<double>::infinity();
        std::size_t nearestStroke = 0;
        int shown = -1;
        for (std::size_t s = 0; s < strokes; ++s) {
            const double d = fields[s][i];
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
        if (strokes > 0) {
            if (nearest - f.halfWidthPx > f.reachPx) {
                f.reachPx = nearest - f.halfWidthPx;
                f.farthestPixel = QPointF((double(i % size) + 0.5) / scale, (double(i / size) + 0.5) / scale);
            }
            f.reach[nearestStroke] = std::max(f.reach[nearestStroke], nearest - f.halfWidthPx);
        }
    }
    f.iou = inGlyph ? double(covered) / double(inGlyph) : 0;

    // Longest run of a later path lying on an earlier one's ink (a crossing is about two half-widths).
    for (std::size_t j = 1; j < strokes; ++j) {
        const auto& later = pixelPaths[j];
        double run = 0;
        for (std::size_t k = 0; k < later.size(); ++k) {
            bool on = false;
            for (std::size_t i = 0; i < j && !on; ++i)
                on = polylineDistance(later[k], pixelPaths[i]) < f.halfWidthPx;
            const double step =
                k > 0 ? hypot2(later[k].x() - later[k - 1].x(), later[k].y() - later[k - 1].y()) : 0;
            run = on ? run + step : 0;
            f.overlapPx = std::max(f.overlapPx, run);
        }
    }
    return f;
}

} // namespace clipgen::fit
