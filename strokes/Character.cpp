#include "strokes/Character.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <mutex>
#include <numbers>
#include <optional>
#include <stdexcept>

#include <QPainterPathStroker>

namespace strokes {

Stroke::Stroke(std::vector<QPointF> penPath, EndKind endKind, QPointF numberAt)
    : Polyline(std::move(penPath)), m_endKind(endKind), m_numberAt(numberAt) {}

struct Character::Cache {
    std::mutex mutex;
    std::vector<std::optional<QPainterPath>> reveals;
    std::once_flag sectionsMade;
    std::vector<std::vector<Section>> sections;
    std::once_flag sharesMade;
    std::vector<QPainterPath> shares;
};

namespace {

// Beyond the measured width, so that a band's antialiased edge covers its own ink's edge.
constexpr double kOwnBandMargin = 0.2;
// How far across a stroke its far edge is looked for.
constexpr double kAcrossReach = 15;
// Where another stroke's path (or the stroke's own, further along) comes within two half-widths and this
// margin, their inks touch and the width across the path cannot be measured.
constexpr double kCrossingMargin = 0.5;
// How much a side's edge may move from one measured place to the next (kBandStep on) and still be the same
// edge: a ray that runs on into another stroke's ink jumps by that stroke's width.
constexpr double kEdgeStep = 0.15;
// Where the ink across the path is this much wider than the stroke's median, another stroke crosses.
constexpr double kCrossingRatio = 1.2;
// The spacing of the width measurements along the path, and the steps the band's radius moves in.
constexpr double kBandStep = 0.5;
// How many steps either side of a crossing the ink swells.
constexpr std::size_t kSwellSteps = 6;
// A crossing is bridged by a curve only where the path's heading after it is within this cosine of the
// heading before it (about 40 degrees).
constexpr double kBridgeCos = 0.77;
// ... and only where the curve keeps within this of the band's centre as measured along the path.
constexpr double kBridgeStray = 1.5;
// The stroke's heading either side of a crossing is taken over this many sections.
constexpr std::size_t kHeadingSections = 4;
// Round ends and the outsides of turns are drawn in steps of this angle; turns below kTurnForArc are not
// rounded (the band's edge moves by less than 0.5 % of its width).
constexpr double kArcStep = 0.2;
constexpr double kTurnForArc = 0.17;

// The distance from `from` along the unit vector `direction` to the first edge of `outline`, or `reach`.
double distanceToEdge(const QList<QPolygonF>& outline, QPointF from, QPointF direction, double reach) {
    double nearest = reach;
    for (const QPolygonF& polygon : outline)
        for (qsizetype i = 0; i + 1 < polygon.size(); ++i) {
            const QPointF a = polygon[i];
            const QPointF edge = polygon[i + 1] - a;
            const double denominator = direction.x() * edge.y() - direction.y() * edge.x();
            if (std::abs(denominator) < 1e-12)
                continue;
            const QPointF toA = a - from;
            const double along = (toA.x() * edge.y() - toA.y() * edge.x()) / denominator;
            const double onEdge = (toA.x() * direction.y() - toA.y() * direction.x()) / denominator;
            if (along >= 0 && onEdge >= 0 && onEdge <= 1)
                nearest = std::min(nearest, along);
        }
    return nearest;
}

QPointF rotated(QPointF v, double angle) {
    const double c = std::cos(angle), s = std::sin(angle);
    return {v.x() * c - v.y() * s, v.x() * s + v.y() * c};
}

// Points of the arc of radius r round `centre` from direction `from` turning by `angle`, ends excluded.
void addArc(QPolygonF& out, QPointF centre, QPointF from, double angle, double r) {
    const int n = std::max(1, static_cast<int>(std::ceil(std::abs(angle) / kArcStep)));
    for (int i = 1; i < n; ++i)
        out << centre + rotated(from, angle * i / n) * r;
}

// The band over sections from the start up to arc length `upTo`: their left and right ends joined, round
// on the outside of a turn, round at the start; cut at `upTo` (the pen) by the line between the points that
// far along its left and right edges, or round if `whole`.
QPainterPath bandThrough(const std::vector<Section>& s, double upTo, bool whole) {
    auto normal = [](const Section& x) { return QPointF(-x.tangent.y(), x.tangent.x()); };
    QPainterPath band;
    band.setFillRule(Qt::WindingFill);
    if (s.back().arc < 1e-6) {
        band.addEllipse(s.front().centre, s.front().half, s.front().half); // a dot: the pen set down
        return band;
    }
    QPolygonF left, right;
    std::size_t i = 0;
    for (; i < s.size() && (s[i].arc <= upTo || i == 0); ++i) {
        const QPointF n = normal(s[i]);
        if (i > 0) {
            const QPointF before = normal(s[i - 1]);
            const double turn =
                std::atan2(before.x() * n.y() - before.y() * n.x(), QPointF::dotProduct(before, n));
            if (std::abs(turn) > kTurnForArc) {
                // Turning towards the left side puts the right side outside.
                if (turn > 0)
                    addArc(right, s[i].centre, -before, turn, s[i].half);
                else
                    addArc(left, s[i].centre, before, turn, s[i].half);
            }
        }
        left << s[i].centre + n * s[i].half;
        right << s[i].centre - n * s[i].half;
    }
    if (i < s.size() && !whole && upTo > s[i - 1].arc) {
        const Section &a = s[i - 1], &b = s[i];
        const double f = (upTo - a.arc) / (b.arc - a.arc);
        const QPointF na = normal(a), nb = normal(b);
        left << (a.centre + na * a.half) * (1 - f) + (b.centre + nb * b.half) * f;
        right << (a.centre - na * a.half) * (1 - f) + (b.centre - nb * b.half) * f;
    }
    QPolygonF ring = left;
    if (whole)
        addArc(ring, s.back().centre, normal(s.back()), -std::numbers::pi, s.back().half);
    for (qsizetype j = right.size() - 1; j >= 0; --j)
        ring << right[j];
    addArc(ring, s.front().centre, -normal(s.front()), -std::numbers::pi, s.front().half);
    ring << ring.front();
    band.addPolygon(ring);
    return band;
}

// Over a crossing each edge of the band runs on a smooth curve from its place at the last section before
// the crossing where that edge was measured to its place at the first after it (a cubic with the stroke's
// heading there): the pen path, laid on the glyph's skeleton, wavers where strokes cross, and the ink's edge
// there would waver with it; and a curve from the measured places themselves meets the ink's edge at either
// end without a step. Each edge has its own crossing: an oblique stroke meets one edge before the other.
template <typename Across> void bridge(std::vector<Section>& s, const std::vector<Across>& across) {
    auto normal = [](QPointF t) { return QPointF(-t.y(), t.x()); };
    // The heading of the band's middle over a few sections (a single section's is the path's, which jogs).
    auto heading = [&](std::size_t from, std::size_t to, QPointF fallback) {
        const QPointF d = s[to].centre - s[from].centre;
        const double n = std::hypot(d.x(), d.y());
        return n > 1e-6 ? d / n : fallback;
    };
    auto hermite = [](QPointF p0, QPointF m0, QPointF p1, QPointF m1, double u) {
        const double u2 = u * u, u3 = u2 * u;
        return p0 * (2 * u3 - 3 * u2 + 1) + m0 * (u3 - 2 * u2 + u) + p1 * (-2 * u3 + 3 * u2) + m1 * (u3 - u2);
    };
    // Both edges' places, left (0) and right (1), as measured.
    std::vector<QPointF> edge[2];
    for (const Section& x : s) {
        edge[0].push_back(x.centre + normal(x.tangent) * x.half);
        edge[1].push_back(x.centre - normal(x.tangent) * x.half);
    }
    std::vector<char> moved(s.size(), 0);
    for (int side = 0; side < 2; ++side)
        for (std::size_t i = 1; i + 1 < s.size(); ++i) {
            if (!across[i].bridged[side])
                continue;
            std::size_t end = i;
            while (end + 1 < s.size() && across[end].bridged[side])
                ++end;
            const std::size_t before = i - 1;
            const QPointF ta =
                heading(before - std::min<std::size_t>(before, kHeadingSections), before, s[before].tangent);
            const QPointF tb = heading(end, std::min(end + kHeadingSections, s.size() - 1), s[end].tangent);
            // A turn inside the crossing (a corner where one stroke meets another) is the path's own; a
            // short jog of the path is not.
            if (QPointF::dotProduct(ta, tb) < kBridgeCos) {
                i = end;
                continue;
            }
            const QPointF from = edge[side][before], to = edge[side][end];
            const double chord = distance(s[before].centre, s[end].centre);
            std::vector<QPointF> curve;
            bool near = true;
            for (std::size_t g = i; g < end; ++g) {
                const double u = static_cast<double>(g - before) / static_cast<double>(end - before);
                curve.push_back(hermite(from, ta * chord, to, tb * chord, u));
                // Only to smooth a waver: a curve that strays further from the band's middle than its
                // half-width and this is not the stroke's.
                near = near && std::abs(distance(curve.back(), s[g].centre) - s[g].half) <= kBridgeStray;
            }
            if (near)
                for (std::size_t g = i; g < end; ++g) {
                    edge[side][g] = curve[g - i];
                    moved[g] = 1;
                }
            i = end;
        }
    for (std::size_t g = 0; g < s.size(); ++g) {
        if (!moved[g])
            continue;
        Section& c = s[g];
        c.centre = (edge[0][g] + edge[1][g]) / 2;
        c.half = distance(edge[0][g], edge[1][g]) / 2;
        const QPointF acrossHere = edge[0][g] - edge[1][g];
        const double n = std::hypot(acrossHere.x(), acrossHere.y());
        if (n > 1e-9)
            c.tangent = QPointF(acrossHere.y(), -acrossHere.x()) / n;
    }
}

} // namespace

Character::Character(char16_t character, QPainterPath glyph, std::vector<Stroke> strokes, double halfWidth,
                     bool ownPen)
    : m_character(character), m_glyph(std::move(glyph)), m_strokes(std::move(strokes)),
      m_halfWidth(halfWidth), m_ownPen(ownPen), m_cache(std::make_shared<Cache>()) {
    m_cache->reveals.resize(m_strokes.size());
    if (m_strokes.empty())
        throw std::invalid_argument("A character needs at least one stroke.");
    m_glyph.setFillRule(Qt::WindingFill);
}

QPainterPath Character::reach(int k) const {
    const Stroke& s = stroke(k);
    QPainterPath line(s.start());
    for (const QPointF& p : s.penPath())
        line.lineTo(p);
    if (s.length() < 1e-6) // a dot: a tiny line, so that the stroker gives its disc
        line.lineTo(s.start() + QPointF(1e-3, 0));
    QPainterPathStroker stroker;
    stroker.setWidth(2 * revealRadius());
    stroker.setCapStyle(Qt::RoundCap);
    stroker.setJoinStyle(Qt::RoundJoin);
    QPainterPath out = stroker.createStroke(line);
    out.setFillRule(Qt::WindingFill);
    return out;
}

QPainterPath Character::ownBand(int k) const {
    const std::vector<Section>& s = sections(k);
    return bandThrough(s, s.back().arc, true);
}

const std::vector<Section>& Character::sections(int k) const {
    std::call_once(m_cache->sectionsMade, [this] {
        // The outline of the ink as a whole: a font draws crossing strokes as overlapping outlines, whose
        // edges inside the ink would stop a ray short of the stroke's own edge.
        const QList<QPolygonF> outline = m_glyph.simplified().toSubpathPolygons();
        for (int j = 0; j < strokeCount(); ++j) {
            const Stroke& s = stroke(j);
            // Our own pen's ink is as wide as the pen everywhere, and its outline overlaps itself.
            const std::vector<Across> across =
                m_ownPen ? std::vector<Across>(static_cast<std::size_t>(std::max(
                                                   1, static_cast<int>(std::ceil(s.length() / kBandStep)))) +
                                                   1,
                                               Across{0, m_halfWidth})
                         : inkAcross(j, outline);
            const int steps = static_cast<int>(across.size()) - 1;
            std::vector<Section> out;
            for (int i = 0; i <= steps; ++i) {
                const double at = s.length() * i / std::max(steps, 1);
                const QPointF t = s.tangentAt(std::min(at + 1e-6, s.length()));
                const Across& a = across[static_cast<std::size_t>(i)];
                const double half = std::min(a.half + kOwnBandMargin, revealRadius());
                out.push_back({at, s.pointAt(at) + QPointF(-t.y(), t.x()) * a.shift, t, half});
            }
            bridge(out, across);
            // The band keeps within revealRadius() of the path, however the ink lies.
            for (Section& x : out) {
                const QPointF pen = s.pointAt(x.arc);
                const QPointF off = x.centre - pen;
                const double room = revealRadius() - x.half, far = std::hypot(off.x(), off.y());
                if (far > room)
                    x.centre = pen + off * (room / far);
            }
            if (out.size() == 1)
                out.push_back(out.front());
            m_cache->sections.push_back(std::move(out));
        }
    });
    return m_cache->sections.at(static_cast<std::size_t>(k));
}

Character::Crossed Character::crossedAt(int k, double at) const {
    const Stroke& s = stroke(k);
    const QPointF p = s.pointAt(at);
    const double touching = 2 * m_halfWidth + kCrossingMargin;
    for (int j = 0; j < strokeCount(); ++j)
        if (j != k && stroke(j).distanceTo(p) < touching)
            return Crossed::ByAnother;
    // The stroke's own path coming back (a loop closing, a stroke crossing itself, a zigzag's legs).
    const double away = 2 * touching;
    for (double other = 0; other <= s.length(); other += kBandStep)
        if (std::abs(other - at) > away && distance(s.pointAt(other), p) < touching)
            return Crossed::ByItself;
    return Crossed::No;
}

std::vector<Character::Across> Character::inkAcross(int k, const QList<QPolygonF>& outline) const {
    const Stroke& s = stroke(k);
    const int steps = std::max(1, static_cast<int>(std::ceil(s.length() / kBandStep)));
    // A stroke's rounded tip and a start sitting in a junction say nothing about its width.
    const double skip = s.length() > 4 * m_halfWidth ? m_halfWidth : 0;
    struct Measured {
        double left, right; // to the ink's edge on either side of the path
    };
    std::vector<std::optional<Measured>> measured(static_cast<std::size_t>(steps) + 1);
    // Measured where another part of the ink comes near: only to widen the band where the ink is wider
    // than the figures carried over, by no more than a swelling would be (see below).
    std::vector<std::optional<Measured>> nearOther(measured.size());
    std::vector<Crossed> crossed(measured.size(), Crossed::No);
    std::vector<double> farther;
    for (int i = 0; i <= steps; ++i) {
        const double at = s.length() * i / steps;
        const QPointF p = s.pointAt(at);
        if (at < skip || at > s.length() - skip || !m_glyph.contains(p))
            continue;
        const QPointF t = s.tangentAt(at);
        const QPointF normal(-t.y(), t.x());
        const Measured m{distanceToEdge(outline, p, normal, kAcrossReach),
                         distanceToEdge(outline, p, -normal, kAcrossReach)};
        crossed[static_cast<std::size_t>(i)] = crossedAt(k, at);
        if (crossed[static_cast<std::size_t>(i)] != Crossed::No) {
            nearOther[static_cast<std::size_t>(i)] = m;
            continue;
        }
        measured[static_cast<std::size_t>(i)] = m;
        farther.push_back(std::max(m.left, m.right));
    }
    std::vector<Across> across(measured.size(), Across{0, m_halfWidth});
    if (farther.empty())
        return across;
    const auto middle = farther.begin() + static_cast<std::ptrdiff_t>(farther.size() / 2);
    std::nth_element(farther.begin(), middle, farther.end());
    // Much wider than usual: the ray ran on along a stroke that crosses here. The ink swells a little where
    // strokes meet, so the figures next to a crossing are left out too.
    const double crossing = *middle * kCrossingRatio;
    std::vector<char> usable(measured.size(), 0);
    for (std::size_t i = 0; i < measured.size(); ++i)
        usable[i] = measured[i].has_value();
    for (std::size_t i = 0; i < measured.size(); ++i)
        if (measured[i] && std::max(measured[i]->left, measured[i]->right) > crossing) {
            for (std::size_t j = i > kSwellSteps ? i - kSwellSteps : 0;
                 j < std::min(measured.size(), i + kSwellSteps + 1); ++j)
                usable[j] = 0;
        }
    if (std::find(usable.begin(), usable.end(), 1) == usable.end())
        return std::vector<Across>(across.size(), Across{0, *middle});
    // Each side's edge on its own: measured where the stroke is alone, then followed into a gap (a
    // crossing, a join, a tip) from either end for as long as it runs on smoothly, which is the ink's own
    // edge up to the corner where another stroke's ink meets it (a ray that runs on into that ink jumps);
    // carried straight from corner to corner. Carried from further back, the edge would step in at the
    // corner and out again on the other side: a notch where another stroke crosses.
    const std::size_t n = measured.size();
    std::vector<double> left(n), right(n);
    std::vector<char> carried[2] = {std::vector<char>(n, 0), std::vector<char>(n, 0)};
    auto follow = [&](std::vector<double>& edge, double Measured::*side, std::vector<char>& carriedHere) {
        auto sampleAt = [&](std::size_t i) -> const std::optional<Measured>& {
            return measured[i] ? measured[i] : nearOther[i];
        };
        for (std::size_t i = 0; i < n; ++i)
            if (usable[i])
                edge[i] = (*measured[i]).*side;
        for (std::size_t g0 = 0; g0 < n;) {
            if (usable[g0]) {
                ++g0;
                continue;
            }
            std::size_t g1 = g0;
            while (g1 < n && !usable[g1])
                ++g1;
            std::size_t from = g0, to = g1; // the part of the gap left to carry over: [from, to)
            if (g0 > 0)
                for (; from < g1 && sampleAt(from) &&
                       std::abs((*sampleAt(from)).*side - edge[from - 1]) <= kEdgeStep;
                     ++from)
                    edge[from] = (*sampleAt(from)).*side;
            if (g1 < n)
                for (; to > from && sampleAt(to - 1) &&
                       std::abs((*sampleAt(to - 1)).*side - edge[to]) <= kEdgeStep;
                     --to)
                    edge[to - 1] = (*sampleAt(to - 1)).*side;
            for (std::size_t g = from; g < to; ++g) {
                carriedHere[g] = 1;
                if (from == 0)
                    edge[g] = edge[to];
                else if (to == n)
                    edge[g] = edge[from - 1];
                else
                    edge[g] = edge[from - 1] + (edge[to] - edge[from - 1]) *
                                                   static_cast<double>(g + 1 - from) /
                                                   static_cast<double>(to + 1 - from);
            }
            g0 = g1;
        }
    };
    follow(left, &Measured::left, carried[0]);
    follow(right, &Measured::right, carried[1]);
    for (std::size_t i = 0; i < n; ++i)
        across[i] = {
            (left[i] - right[i]) / 2, (left[i] + right[i]) / 2, {carried[0][i] != 0, carried[1][i] != 0}};
    return across;
}

QPainterPath Character::reveal(int k, double upTo) const {
    const Stroke& s = stroke(k);
    const bool whole = upTo >= s.length();
    if (whole) {
        const std::lock_guard lock(m_cache->mutex);
        if (const auto& kept = m_cache->reveals[static_cast<std::size_t>(k)])
            return *kept;
    }
    // The glyph inside the band behind the pen, as pieces without overlaps (outlines and their holes).
    const std::vector<Section>& sections = this->sections(k);
    const QPainterPath inBand =
        m_glyph.intersected(bandThrough(sections, whole ? sections.back().arc : upTo, whole));
    const QList<QPolygonF> pieces = inBand.toSubpathPolygons();
    std::vector<QPointF> pen;
    const double drawn = std::clamp(upTo, 0.0, s.length());
    for (double at = 0; at < drawn; at += 0.5)
        pen.push_back(s.pointAt(at));
    pen.push_back(s.pointAt(drawn));
    auto touched = [&](const QPolygonF& piece) {
        return std::any_of(pen.begin(), pen.end(),
                           [&](QPointF p) { return piece.containsPoint(p, Qt::OddEvenFill); });
    };
    std::vector<char> keep(static_cast<std::size_t>(pieces.size()), 0);
    for (qsizetype i = 0; i < pieces.size(); ++i)
        keep[static_cast<std::size_t>(i)] = touched(pieces[i]);
    // A hole goes with the outline around it.
    for (qsizetype i = 0; i < pieces.size(); ++i)
        for (qsizetype j = 0; j < pieces.size() && !keep[static_cast<std::size_t>(i)]; ++j)
            if (j != i && keep[static_cast<std::size_t>(j)] && !pieces[i].isEmpty() &&
                pieces[j].containsPoint(pieces[i].front(), Qt::OddEvenFill))
                keep[static_cast<std::size_t>(i)] = 1;
    QPainterPath out;
    out.setFillRule(Qt::OddEvenFill);
    for (qsizetype i = 0; i < pieces.size(); ++i)
        if (keep[static_cast<std::size_t>(i)])
            out.addPolygon(pieces[i]);
    if (whole) {
        const std::lock_guard lock(m_cache->mutex);
        m_cache->reveals[static_cast<std::size_t>(k)] = out;
    }
    return out;
}

const QPainterPath& Character::share(int k) const {
    std::call_once(m_cache->sharesMade, [this] {
        // The ink no band holds (the swelling where strokes join) goes with the last stroke that comes near
        // it; each stroke then gives up what earlier strokes already hold.
        QPainterPath bands;
        bands.setFillRule(Qt::WindingFill);
        for (int j = 0; j < strokeCount(); ++j)
            bands.addPath(ownBand(j));
        QPainterPath rest = m_glyph.subtracted(bands);
        std::vector<QPainterPath> mine(static_cast<std::size_t>(strokeCount()));
        for (int j = 0; j < strokeCount(); ++j)
            mine[static_cast<std::size_t>(j)] = reveal(j, stroke(j).length());
        // Within reach of a stroke's path, from the last stroke back: a swelling goes with the last of the
        // strokes that meet there.
        for (int j = strokeCount() - 1; j >= 0 && !rest.isEmpty(); --j) {
            const QPainterPath near = rest.intersected(reach(j));
            if (near.isEmpty())
                continue;
            mine[static_cast<std::size_t>(j)] = mine[static_cast<std::size_t>(j)].united(near);
            rest = rest.subtracted(near);
        }
        for (const QPolygonF& piece : rest.toSubpathPolygons()) {
            // Out of every stroke's reach: to the stroke whose path the whole piece lies nearest.
            int owner = 0;
            double nearest = std::numeric_limits<double>::infinity();
            for (int j = 0; j < strokeCount(); ++j) {
                double farthest = 0;
                for (const QPointF& p : piece)
                    farthest = std::max(farthest, stroke(j).distanceTo(p));
                if (farthest < nearest) {
                    owner = j;
                    nearest = farthest;
                }
            }
            QPainterPath add;
            add.addPolygon(piece);
            mine[static_cast<std::size_t>(owner)] = mine[static_cast<std::size_t>(owner)].united(add);
        }
        QPainterPath earlier;
        for (int j = 0; j < strokeCount(); ++j) {
            const QPainterPath& own = mine[static_cast<std::size_t>(j)];
            m_cache->shares.push_back(j == 0 ? own : own.subtracted(earlier));
            earlier = j == 0 ? own : earlier.united(own);
        }
    });
    return m_cache->shares.at(static_cast<std::size_t>(k));
}

} // namespace strokes
