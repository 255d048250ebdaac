#include "strokes/Character.h"

#include <algorithm>
#include <cmath>
#include <mutex>
#include <optional>
#include <stdexcept>

#include <QPainterPathStroker>

#include "strokes/Simplify.h"

namespace strokes {

Stroke::Stroke(std::vector<QPointF> penPath, EndKind endKind, QPointF numberAt)
    : Polyline(std::move(penPath)), m_endKind(endKind), m_numberAt(numberAt) {}

struct Character::Cache {
    std::mutex mutex;
    std::vector<std::optional<QPainterPath>> reveals;
    std::once_flag bandsMade;
    std::vector<QPainterPath> ownBands;
    std::vector<QPainterPath> leftToOthers;
};

namespace {

// Beyond the measured width, so that a band's antialiased edge covers its own ink's edge.
constexpr double kOwnBandMargin = 0.2;
// A band with its joins reaches further: what lies just outside a stroke's measured edge near a join is
// still that stroke's ink (the edge curves out between the measurements).
constexpr double kJoinsBandMargin = 0.8;
// How far across a stroke its far edge is looked for.
constexpr double kAcrossReach = 15;
// Where the ink across the path is this much wider than the stroke's median, another stroke crosses.
constexpr double kCrossingRatio = 1.2;
// The spacing of the width measurements along the path, and the steps the band's radius moves in.
constexpr double kBandStep = 0.5;
constexpr double kRadiusStep = 0.1;
// How far a band's centre-line may move when its points are thinned.
constexpr double kBandTolerance = 0.03;
// How many steps either side of a crossing the ink swells.
constexpr std::size_t kSwellSteps = 6;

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

QPainterPath Character::sweep(int k, double upTo) const {
    const Stroke& s = stroke(k);
    const std::vector<QPointF> points = s.prefix(upTo);
    const double r = revealRadius();
    QPainterPath line(points.front());
    for (std::size_t i = 1; i < points.size(); ++i)
        line.lineTo(points[i]);
    QPainterPath out;
    if (line.length() < 1e-6) {
        out.addEllipse(points.front(), r, r); // the pen set down: one disc
    } else {
        QPainterPathStroker stroker;
        stroker.setWidth(2 * r);
        stroker.setCapStyle(Qt::RoundCap);
        stroker.setJoinStyle(Qt::RoundJoin);
        out = stroker.createStroke(line);
    }
    out.setFillRule(Qt::WindingFill);
    return out;
}

QPainterPath Character::ownBand(int k) const {
    leftToOthers(k); // makes the bands too
    return m_cache->ownBands.at(static_cast<std::size_t>(k));
}

std::vector<Character::Across> Character::inkAcross(int k, const QList<QPolygonF>& outline,
                                                    Joins joins) const {
    const Stroke& s = stroke(k);
    const int steps = std::max(1, static_cast<int>(std::ceil(s.length() / kBandStep)));
    // A stroke's rounded tip and a start sitting in a junction say nothing about its width.
    const double skip = s.length() > 4 * m_halfWidth ? m_halfWidth : 0;
    struct Measured {
        double left, right; // to the ink's edge on either side of the path
    };
    std::vector<std::optional<Measured>> measured(static_cast<std::size_t>(steps) + 1);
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
        measured[static_cast<std::size_t>(i)] = m;
        farther.push_back(std::max(m.left, m.right));
    }
    std::vector<Across> across(measured.size(), Across{0, m_halfWidth});
    if (farther.empty())
        return across;
    const auto middle = farther.begin() + static_cast<std::ptrdiff_t>(farther.size() / 2);
    std::nth_element(farther.begin(), middle, farther.end());
    // Much wider than usual: the ray ran on along a stroke that crosses here. The ink swells a little where
    // strokes meet; without the joins, the figures next to a crossing are left out too.
    const double crossing = *middle * kCrossingRatio;
    std::vector<char> usable(measured.size(), 0);
    for (std::size_t i = 0; i < measured.size(); ++i)
        usable[i] = measured[i].has_value();
    for (std::size_t i = 0; i < measured.size(); ++i)
        if (measured[i] && std::max(measured[i]->left, measured[i]->right) > crossing) {
            const std::size_t swell = joins == Joins::LeftOut ? kSwellSteps : 0;
            for (std::size_t j = i > swell ? i - swell : 0; j < std::min(measured.size(), i + swell + 1); ++j)
                usable[j] = 0;
        }
    for (std::size_t i = 0; i < measured.size(); ++i)
        if (usable[i])
            across[i] = {(measured[i]->left - measured[i]->right) / 2,
                         (measured[i]->left + measured[i]->right) / 2};
    // Over a gap (a crossing, a tip), the figures carry from either side.
    std::optional<std::size_t> before;
    for (std::size_t i = 0; i < across.size(); ++i) {
        if (!usable[i])
            continue;
        if (!before) {
            std::fill(across.begin(), across.begin() + static_cast<std::ptrdiff_t>(i), across[i]);
        } else {
            for (std::size_t g = *before + 1; g < i; ++g) {
                const double f = static_cast<double>(g - *before) / static_cast<double>(i - *before);
                across[g] = {across[*before].shift + (across[i].shift - across[*before].shift) * f,
                             across[*before].half + (across[i].half - across[*before].half) * f};
            }
        }
        before = i;
    }
    if (!before)
        return std::vector<Across>(across.size(), Across{0, *middle});
    std::fill(across.begin() + static_cast<std::ptrdiff_t>(*before) + 1, across.end(), across[*before]);
    return across;
}

QPainterPath Character::bandAlong(int k, const std::vector<Across>& across, double margin) const {
    const Stroke& s = stroke(k);
    const int steps = static_cast<int>(across.size()) - 1;
    auto centreAt = [&](int i) {
        const double at = s.length() * i / std::max(steps, 1);
        const QPointF t = s.tangentAt(at);
        return s.pointAt(at) + QPointF(-t.y(), t.x()) * across[static_cast<std::size_t>(i)].shift;
    };
    auto radiusAt = [&](int i) {
        const double r = across[static_cast<std::size_t>(i)].half + margin;
        return std::min(std::round(r / kRadiusStep) * kRadiusStep, revealRadius());
    };
    // Runs of samples whose radius rounds alike are swept with that radius, each run overlapping the next
    // by one step so that the band has no seams. The stroker's outlines all turn the same way, so under
    // the winding rule adding them is their union (no costly boolean operation).
    QPainterPath band;
    band.setFillRule(Qt::WindingFill);
    int runStart = 0;
    for (int i = 1; i <= steps + 1; ++i) {
        if (i <= steps && radiusAt(i) == radiusAt(runStart))
            continue;
        const double r = radiusAt(runStart);
        // Few vertices: the stroker leaves a small loop inside every turn, and the loops are what makes
        // the later path arithmetic slow.
        QPolygonF centre;
        for (int j = runStart; j <= std::min(i, steps); ++j)
            centre << centreAt(j);
        centre = simplifiedRun(centre, kBandTolerance);
        QPainterPath line(centre.front());
        for (qsizetype j = 1; j < centre.size(); ++j)
            line.lineTo(centre[j]);
        if (line.length() < 1e-6) // a dot: a tiny line, so that its disc turns as the stroker's do
            line.lineTo(line.currentPosition() + QPointF(1e-3, 0));
        QPainterPathStroker stroker;
        stroker.setWidth(2 * r);
        stroker.setCapStyle(Qt::RoundCap);
        stroker.setJoinStyle(Qt::RoundJoin);
        band.addPath(stroker.createStroke(line));
        runStart = i;
    }
    return band.simplified();
}

const QPainterPath& Character::leftToOthers(int k) const {
    std::call_once(m_cache->bandsMade, [this] {
        const QList<QPolygonF> outline = m_glyph.toSubpathPolygons();
        std::vector<QPainterPath> withJoins;
        for (int j = 0; j < strokeCount(); ++j) {
            m_cache->ownBands.push_back(bandAlong(j, inkAcross(j, outline, Joins::LeftOut), kOwnBandMargin));
            withJoins.push_back(bandAlong(j, inkAcross(j, outline, Joins::Kept), kJoinsBandMargin));
        }
        // The swelling where two strokes join belongs to both bands with their joins and to neither
        // without; it goes with the later stroke, so that the earlier one's edge runs straight past the
        // join until the later stroke is drawn. Ink in a band without its joins always stays.
        for (int j = 0; j < strokeCount(); ++j) {
            QPainterPath earlier, later;
            earlier.setFillRule(Qt::WindingFill);
            later.setFillRule(Qt::WindingFill);
            for (int i = 0; i < strokeCount(); ++i) {
                if (i < j)
                    earlier.addPath(withJoins[static_cast<std::size_t>(i)]);
                else if (i > j)
                    later.addPath(withJoins[static_cast<std::size_t>(i)]);
            }
            m_cache->leftToOthers.push_back(
                later.subtracted(m_cache->ownBands[static_cast<std::size_t>(j)])
                    .united(earlier.subtracted(withJoins[static_cast<std::size_t>(j)])));
        }
    });
    return m_cache->leftToOthers.at(static_cast<std::size_t>(k));
}

QPainterPath Character::reveal(int k, double upTo) const {
    const Stroke& s = stroke(k);
    const bool whole = upTo >= s.length();
    if (whole) {
        const std::lock_guard lock(m_cache->mutex);
        if (const auto& kept = m_cache->reveals[static_cast<std::size_t>(k)])
            return *kept;
    }
    // The glyph inside the sweep less the other strokes' own ink, as pieces without overlaps (outlines and
    // their holes).
    QPainterPath inSweep = m_glyph.intersected(sweep(k, upTo));
    if (const QPainterPath& theirs = leftToOthers(k); !theirs.isEmpty())
        inSweep = inSweep.subtracted(theirs);
    const QList<QPolygonF> pieces = inSweep.toSubpathPolygons();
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

QPainterPath Character::share(int k) const {
    QPainterPath earlier;
    for (int i = 0; i < k; ++i)
        earlier = earlier.united(reveal(i, stroke(i).length()));
    const QPainterPath mine = reveal(k, stroke(k).length());
    return k == 0 ? mine : mine.subtracted(earlier);
}

} // namespace strokes
