#include "strokes/Character.h"

#include <algorithm>
#include <cmath>
#include <mutex>
#include <optional>
#include <stdexcept>

#include <QPainterPathStroker>

namespace strokes {

namespace {

double distance(QPointF a, QPointF b) {
    return std::hypot(a.x() - b.x(), a.y() - b.y());
}

} // namespace

Stroke::Stroke(std::vector<QPointF> penPath, EndKind endKind, QPointF numberAt)
    : m_points(std::move(penPath)), m_endKind(endKind), m_numberAt(numberAt) {
    if (m_points.size() < 2)
        throw std::invalid_argument("A pen path needs at least two points.");
    m_lengths.reserve(m_points.size());
    m_lengths.push_back(0);
    for (std::size_t i = 1; i < m_points.size(); ++i)
        m_lengths.push_back(m_lengths.back() + distance(m_points[i - 1], m_points[i]));
}

namespace {

// The segment [i, i+1] that holds arc length s.
std::size_t segmentAt(const std::vector<double>& lengths, double s) {
    const auto it = std::upper_bound(lengths.begin(), lengths.end(), s);
    const std::size_t i = it == lengths.begin() ? 0 : static_cast<std::size_t>(it - lengths.begin()) - 1;
    return std::min(i, lengths.size() - 2);
}

} // namespace

QPointF Stroke::pointAt(double s) const {
    s = std::clamp(s, 0.0, length());
    const std::size_t i = segmentAt(m_lengths, s);
    const double span = m_lengths[i + 1] - m_lengths[i];
    const double t = span > 0 ? (s - m_lengths[i]) / span : 0;
    return m_points[i] + (m_points[i + 1] - m_points[i]) * t;
}

QPointF Stroke::tangentAt(double s) const {
    s = std::clamp(s, 0.0, length());
    std::size_t i = segmentAt(m_lengths, s);
    // Skip segments of zero length, forwards and then backwards.
    std::size_t j = i;
    while (j + 1 < m_points.size() - 1 && m_lengths[j + 1] == m_lengths[j])
        ++j;
    while (j > 0 && m_lengths[j + 1] == m_lengths[j])
        --j;
    i = j;
    const QPointF d = m_points[i + 1] - m_points[i];
    const double n = std::hypot(d.x(), d.y());
    return n > 0 ? d / n : QPointF(1, 0);
}

std::vector<QPointF> Stroke::prefix(double s) const {
    s = std::clamp(s, 0.0, length());
    const std::size_t i = segmentAt(m_lengths, s);
    std::vector<QPointF> out(m_points.begin(), m_points.begin() + static_cast<std::ptrdiff_t>(i) + 1);
    out.push_back(pointAt(s));
    return out;
}

double Stroke::distanceTo(QPointF p) const {
    double best = distance(p, m_points.front());
    for (std::size_t i = 0; i + 1 < m_points.size(); ++i) {
        const QPointF a = m_points[i];
        const QPointF ab = m_points[i + 1] - a;
        const double len2 = QPointF::dotProduct(ab, ab);
        const double t = len2 > 0 ? std::clamp(QPointF::dotProduct(p - a, ab) / len2, 0.0, 1.0) : 0.0;
        best = std::min(best, distance(p, a + ab * t));
    }
    return best;
}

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
