/*
 * Draws the characters of a library as black-and-white pixel masks and turns the comparison of
 * those masks into a text table. For one character, fitFigures makes a mask of the finished ink
 * and one of the glyph and counts their overlap, then makes a mask of each stroke's share and
 * measures its pixels against that stroke's own pen path. How far a pen path leaves the glyph and
 * how close the numbers stand come from geometry alone. Box units are multiplied by kScale, so
 * lengths are printed in pixels of the square.
 */
#include "tools/clipgen/FitFigures.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <utility>
#include <vector>

#include <QImage>
#include <QPainter>
#include <QString>

#include "strokes/Polyline.h"
#include "strokes/Renderer.h"

namespace clipgen {

namespace {

constexpr int kBoxPx = 640;
constexpr double kScale = kBoxPx / strokes::kBoxSize;

// Runs `draw` on a black square and returns one entry per pixel, row after row. Callers draw in
// white, so the red channel alone tells ink from ground, and an antialiased edge pixel counts once
// about half of it is covered.
std::vector<char> mask(const std::function<void(QPainter&)>& draw) {
    QImage image(kBoxPx, kBoxPx, QImage::Format_RGB32);
    image.fill(Qt::black);
    {
        QPainter p(&image);
        p.setRenderHint(QPainter::Antialiasing);
        draw(p);
    }
    std::vector<char> out(static_cast<std::size_t>(kBoxPx * kBoxPx));
    for (int y = 0; y < kBoxPx; ++y) {
        const auto* row = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        for (int x = 0; x < kBoxPx; ++x)
            out[static_cast<std::size_t>(y * kBoxPx + x)] = qRed(row[x]) >= 128;
    }
    return out;
}

double offInk(QPointF p, const QPainterPath& glyph) {
    if (glyph.contains(p))
        return 0;
    double best = 1e9;
    for (const QPolygonF& poly : glyph.toSubpathPolygons())
        for (int i = 0; i + 1 < poly.size(); ++i)
            best = std::min(best, strokes::distanceToSegment(p, poly[i], poly[i + 1]));
    return best;
}

} // namespace

std::string fitFigures(const strokes::StrokeLibrary& library) {
    std::string out = "char  hw95px  IoU     share-reach-px  pen-off-ink-px  closest-numbers-px(half size)\n";
    // IoU and number spacing are worst at their smallest, the other two at their largest, so each
    // starts at the opposite end.
    double worstIou = 1, worstReach = -1e9, worstOff = 0, worstNumbers = 1e9;
    for (const strokes::Character& c : library.characters()) {
        strokes::Style style;
        style.writingBox = style.paleGlyph = style.numbers = style.penTip = false;
        style.ink = Qt::white;
        const QRectF box(0, 0, kBoxPx, kBoxPx);
        const auto ink =
            mask([&](QPainter& p) { strokes::drawCharacter(p, box, c, strokes::finished(c), style); });
        const auto glyph = mask([&](QPainter& p) {
            p.setTransform(strokes::boxToTarget(box));
            p.fillPath(c.glyph(), Qt::white);
        });
        int both = 0, either = 0;
        for (std::size_t i = 0; i < ink.size(); ++i) {
            both += ink[i] && glyph[i];
            either += ink[i] || glyph[i];
        }
        // 900 pixels in both masks and 1000 in either give 0.9; two empty masks count as a full
        // match.
        const double iou = either ? static_cast<double>(both) / either : 1;
        // How far beyond the half-width a share's pixel lies from its own pen path (the limit is 4 px).
        double reach = -1e9, off = 0;
        for (int k = 0; k < c.strokeCount(); ++k) {
            const auto share = mask([&](QPainter& p) { strokes::drawShare(p, box, c, k, Qt::white); });
            std::vector<QPointF> points;
            for (const QPointF& q : c.stroke(k).penPath())
                points.push_back(q * kScale);
            const strokes::Polyline path(std::move(points));
            // Testing every second pixel both ways visits a quarter of them. A pixel centre 50 px
            // from the path with a half-width of 47 px gives a reach of 3; a negative reach means
            // the share stays inside the half-width.
            for (int y = 0; y < kBoxPx; y += 2)
                for (int x = 0; x < kBoxPx; x += 2)
                    if (share[static_cast<std::size_t>(y * kBoxPx + x)])
                        reach = std::max(reach,
                                         path.distanceTo(QPointF(x + 0.5, y + 0.5)) - c.halfWidth() * kScale);
            const strokes::Stroke& s = c.stroke(k);
            for (double at = 0; at <= s.length(); at += 0.5)
                off = std::max(off, offInk(s.pointAt(at), c.glyph()) * kScale);
        }
        // A character with a single stroke has no pair to compare, so this stays at 1e9 and is
        // printed as "-".
        double closest = 1e9;
        for (int k = 0; k < c.strokeCount(); ++k)
            for (int j = 0; j < k; ++j) {
                const QPointF d = c.stroke(k).numberAt() - c.stroke(j).numberAt();
                closest = std::min(closest, std::hypot(d.x(), d.y()) * kScale / 2);
            }
        char line[160];
        std::snprintf(line, sizeof line, "%s  %6.1f  %.4f  %14.2f  %14.2f  %s\n",
                      QString(QChar(c.character())).toUtf8().constData(), c.halfWidth() * kScale, iou, reach,
                      off, closest < 1e8 ? QString::number(closest, 'f', 1).toUtf8().constData() : "-");
        out += line;
        worstIou = std::min(worstIou, iou);
        worstReach = std::max(worstReach, reach);
        worstOff = std::max(worstOff, off);
        worstNumbers = std::min(worstNumbers, closest);
    }
    char last[160];
    std::snprintf(last, sizeof last,
                  "worst  IoU %.4f  share reach %.2f px  pen off ink %.2f px  numbers %.1f px apart\n",
                  worstIou, worstReach, worstOff, worstNumbers);
    return out + last;
}

} // namespace clipgen
