#include "strokes/OwnPen.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

#include <QPolygonF>

#include "strokes/Simplify.h"

namespace strokes {

namespace {

constexpr double kStep = 0.4; // box units between the pen's stamps

double smoothstep(double x) {
    x = std::clamp(x, 0.0, 1.0);
    return x * x * (3 - 2 * x);
}

// Twice the signed area of a polygon.
double signedArea(const QPolygonF& poly) {
    double a = 0;
    for (int i = 0; i < poly.size(); ++i) {
        const QPointF p = poly[i], q = poly[(i + 1) % poly.size()];
        a += p.x() * q.y() - q.x() * p.y();
    }
    return a;
}

// Whether QPainterPath::addEllipse runs with positive signed area: every stamp must run the same way, or
// where two overlap, the winding fill cancels them out.
bool ellipsesRunPositive() {
    QPainterPath e;
    e.addEllipse(QPointF(0, 0), 1, 1);
    return signedArea(e.toFillPolygon()) > 0;
}

} // namespace

QPainterPath ownPenGlyph(const std::vector<std::vector<QPointF>>& centreLines,
                         const std::vector<EndKind>& ends, double halfWidth) {
    if (centreLines.size() != ends.size())
        throw std::invalid_argument("Each centre-line needs its end kind.");
    QPainterPath stamps;
    stamps.setFillRule(Qt::WindingFill);
    const bool positive = ellipsesRunPositive();
    for (std::size_t k = 0; k < centreLines.size(); ++k) {
        const Stroke line(centreLines[k], ends[k], {});
        const double length = line.length();
        // The stretch over which the end thins out, and how thin it gets.
        double taper = 0, tip = 1;
        if (ends[k] == EndKind::Sweep) {
            taper = std::min(18.0, 0.5 * length);
            tip = 0.12;
        } else if (ends[k] == EndKind::Flick) {
            taper = std::min(7.0, 0.4 * length);
            tip = 0.2;
        }
        auto width = [&](double s) {
            const double into = taper > 0 ? (s - (length - taper)) / taper : 0;
            return halfWidth * (1 - (1 - tip) * smoothstep(into));
        };
        const int n = std::max(1, static_cast<int>(std::ceil(length / kStep)));
        QPointF prev = line.pointAt(0);
        double prevW = width(0);
        stamps.addEllipse(prev, prevW, prevW);
        for (int i = 1; i <= n; ++i) {
            const double s = length * i / n;
            const QPointF p = line.pointAt(s);
            const double w = width(s);
            const QPointF d = p - prev;
            const double len = std::hypot(d.x(), d.y());
            if (len > 1e-9) {
                const QPointF normal(-d.y() / len, d.x() / len);
                QPolygonF quad({prev + normal * prevW, p + normal * w, p - normal * w, prev - normal * prevW,
                                prev + normal * prevW});
                if ((signedArea(quad) > 0) != positive)
                    std::reverse(quad.begin(), quad.end());
                stamps.addPolygon(quad);
            }
            // A disc now and then keeps the outline round; at a turn it fills the outside of the corner.
            const QPointF heading = line.tangentAt(s - kStep / 2), next = line.tangentAt(s + kStep / 2);
            if (i % 8 == 0 || i == n || QPointF::dotProduct(heading, next) < 0.97)
                stamps.addEllipse(p, w, w);
            prev = p;
            prevW = w;
        }
    }
    // One outline without overlaps, its polygons thinned to what can be seen.
    const QPainterPath merged = stamps.simplified();
    QPainterPath out;
    out.setFillRule(Qt::WindingFill);
    for (const QPolygonF& poly : merged.toSubpathPolygons()) {
        if (poly.size() < 3)
            continue;
        out.addPolygon(simplifiedRun(poly, 0.04));
        out.closeSubpath();
    }
    return out;
}

} // namespace strokes
