#include "strokes/Character.h"

#include <algorithm>
#include <cmath>
#include <mutex>
#include <optional>
#include <stdexcept>

#include <QPainterPathStroker>

namespace strokes {

Stroke::Stroke(std::vector<QPointF> penPath, EndKind endKind, QPointF numberAt)
    : Polyline(std::move(penPath)), m_endKind(endKind), m_numberAt(numberAt) {}

struct Character::Cache {
    std::mutex mutex;
    std::vector<std::optional<QPainterPath>> reveals;
};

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

QPainterPath Character::reveal(int k, double upTo) const {
    const Stroke& s = stroke(k);
    const bool whole = upTo >= s.length();
    if (whole) {
        const std::lock_guard lock(m_cache->mutex);
        if (const auto& kept = m_cache->reveals[static_cast<std::size_t>(k)])
            return *kept;
    }
    // The glyph inside the sweep, as pieces without overlaps (outlines and their holes).
    const QList<QPolygonF> pieces = m_glyph.intersected(sweep(k, upTo)).toSubpathPolygons();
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
