/*
 * Finds the place where a traced stroke went wrong, and paints the sign for it and the praise at
 * the end. missPlace answers in fractions of the character's box, while the drawing functions use
 * fixed sizes in painter units, so a place must be scaled in between. drawPraise builds on
 * drawStars, and that on drawStar. Nothing is kept between calls, and the painter's state is
 * restored after each drawing.
 */
#include "app/TracingCues.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>

#include <QLineF>
#include <QPainter>
#include <QPainterPath>

#include "strokes/Character.h"

namespace tracing {

namespace {

const QColor kSign(0xF0, 0x8C, 0x3C);
const QColor kStar(0xF5, 0xB3, 0x2E);
const QColor kStarEdge(0xD0, 0x80, 0x10);
const QColor kPraise(0xE8, 0x55, 0x2F);
const QColor kCard(255, 255, 255, 230);

// Drops p onto each segment and holds the foot between its ends. For p (5, 4) and the segment (0,
// 0) to (2, 0), t is 10 / 4, held to 1, so the nearest point is (2, 0) and the distance 5. A
// segment of no length counts as its start; a single point is measured directly, as it has no
// segment.
double distanceToPath(QPointF p, const std::vector<QPointF>& path) {
    double best = std::numeric_limits<double>::max();
    for (std::size_t i = 0; i + 1 < path.size(); ++i) {
        const QPointF a = path[i];
        const QPointF ab = path[i + 1] - a;
        const double lengthSquared = QPointF::dotProduct(ab, ab);
        const double t =
            lengthSquared > 0 ? std::clamp(QPointF::dotProduct(p - a, ab) / lengthSquared, 0.0, 1.0) : 0;
        best = std::min(best, QLineF(p, a + ab * t).length());
    }
    return path.size() == 1 ? QLineF(p, path.front()).length() : best;
}

} // namespace

QPointF missPlace(const strokes::Character& character, int k, practice::Miss miss,
                  std::span<const QPointF> attempt) {
    // Scaled down by the box size because the points of `attempt` are measured against it, so they
    // must come in the same unit. The pen path must hold at least one point, as front() and back()
    // are taken unchecked.
    std::vector<QPointF> path;
    for (const QPointF& p : character.stroke(k).penPath())
        path.push_back(p / strokes::kBoxSize);
    switch (miss) {
    case practice::Miss::Start:
    case practice::Miss::Direction:
        return path.front();
    case practice::Miss::Length:
        return path.back();
    default:
        break;
    }
    // Any distance beats -1, so the first finite point replaces this one. An attempt that is empty
    // or has no finite point leaves the sign at the stroke's start.
    QPointF farthest = path.front();
    double worst = -1;
    for (const QPointF& p : attempt) {
        if (!std::isfinite(p.x()) || !std::isfinite(p.y()))
            continue;
        if (const double d = distanceToPath(p, path); d > worst) {
            worst = d;
            farthest = p;
        }
    }
    return farthest;
}

void drawMissSign(QPainter& painter, QPointF place, double t, const QPointF* towards) {
    if (t >= 1)
        return;
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    // It grows in gently, breathes once and fades: a "look here", not a cross.
    const double opacity = t < 0.75 ? 1 : (1 - t) / 0.25;
    // The radius swells from 13 to 16 at t = 0.25 and is back at 13 from t = 0.5. The opacity
    // holds until t = 0.75 and then falls evenly: 0.4 at t = 0.9.
    const double radius = 13 + 3 * std::sin(std::min(1.0, t * 2) * std::numbers::pi);
    QColor colour = kSign;
    colour.setAlphaF(static_cast<float>(0.9 * opacity));
    painter.setPen(QPen(colour, 3, Qt::DashLine, Qt::RoundCap));
    QColor fill = kSign;
    fill.setAlphaF(static_cast<float>(0.15 * opacity));
    painter.setBrush(fill);
    painter.drawEllipse(place, radius, radius);
    // Equal points have no direction, and the division by the length below would be by zero.
    if (towards && *towards != place) {
        const QLineF way(place, *towards);
        QLineF arrow(place, place + (way.p2() - way.p1()) / way.length() * 34);
        // Moves the arrow along its own direction to the circle's edge: at radius 13 it reaches
        // from 13 to 47 away from `place`.
        arrow.translate((arrow.p2() - arrow.p1()) * (radius / 34));
        painter.setPen(QPen(colour, 3, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        painter.drawLine(arrow);
        // Runs from the tip backwards, so each barb starts at the tip, 30 degrees off the shaft.
        QLineF head(arrow.p2(), arrow.p1());
        head.setLength(9);
        for (const double turn : {30.0, -30.0}) {
            QLineF barb = head;
            barb.setAngle(head.angle() + turn);
            painter.drawLine(barb);
        }
    }
    painter.restore();
}

QString praiseFor(int alone, int count) {
    // Tested first, so 3 of 3 gets the best word and 2 of 3 the next; 0 of 0 also counts as all.
    if (alone >= count)
        return QStringLiteral("よくできました");
    if (alone > 0)
        return QStringLiteral("できたね");
    return QStringLiteral("がんばったね");
}

void drawStar(QPainter& painter, QPointF centre, double radius, double opacity, bool filled) {
    QPainterPath star;
    // Ten corners 36 degrees apart, the first straight up since y grows downwards; even ones lie
    // on the radius, odd ones at 0.45 of it.
    for (int i = 0; i < 10; ++i) {
        const double angle = -std::numbers::pi / 2 + i * std::numbers::pi / 5;
        const double r = i % 2 ? radius * 0.45 : radius;
        const QPointF p = centre + QPointF(std::cos(angle), std::sin(angle)) * r;
        i == 0 ? star.moveTo(p) : star.lineTo(p);
    }
    star.closeSubpath();
    QColor fill = kStar;
    fill.setAlphaF(static_cast<float>(opacity));
    QColor edge = filled ? kStarEdge : QColor(0xB8, 0xB0, 0xA0);
    edge.setAlphaF(static_cast<float>(opacity));
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(edge, filled ? 1.5 : 2));
    painter.setBrush(filled ? QBrush(fill) : QBrush(Qt::NoBrush));
    painter.drawPath(star);
    painter.restore();
}

void drawStars(QPainter& painter, const QRectF& column, const std::vector<bool>& alone) {
    if (alone.empty())
        return;
    // A star gets 40 of height, or less in a short column: five stars in 150 get 30 each and begin
    // 75 above the centre.
    const double step = std::min(40.0, column.height() / double(alone.size()));
    const double top = column.center().y() - step * double(alone.size()) / 2;
    for (std::size_t i = 0; i < alone.size(); ++i)
        drawStar(painter, QPointF(column.center().x(), top + step * (double(i) + 0.5)), step * 0.42, 1,
                 alone[i]);
}

void drawPraise(QPainter& painter, QFont font, const QRectF& writingBox, double visibleWidth,
                const QString& word, const std::vector<bool>& alone) {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    font.setPixelSize(30);
    painter.setFont(font);
    const double x = writingBox.right() + 6;
    // The card fills the strip right of the box: with the box ending at 300 and 360 visible, x is
    // 306 and the width 50.
    const double width = visibleWidth - 4 - x;
    const double step = 36;
    // The word runs downwards, one character to a step. The extra 14 makes room for the star above
    // it: the card starts 34 over the first character and ends 8 below the last.
    const double top = writingBox.center().y() - step * double(word.size()) / 2 + 14;
    painter.setPen(Qt::NoPen);
    painter.setBrush(kCard);
    painter.drawRoundedRect(QRectF(x, top - 34, width, step * double(word.size()) + 42), 12, 12);
    drawStar(painter, QPointF(x + width / 2, top - 14), 13, 1);
    painter.setPen(kPraise);
    for (int i = 0; i < word.size(); ++i)
        painter.drawText(QRectF(x, top + i * step, width, step), Qt::AlignCenter, word.mid(i, 1));

    const QRectF stars(4, writingBox.top(), writingBox.left() - 8, writingBox.height());
    // Uses the same limit of 40 a star as drawStars, so the card fits them: three stars in a tall
    // box take 120, on a card 136 high.
    const double starsHeight = std::min(40.0 * double(alone.size()), stars.height());
    painter.setPen(Qt::NoPen);
    painter.setBrush(kCard);
    painter.drawRoundedRect(QRectF(stars.left() + 14, stars.center().y() - starsHeight / 2 - 8,
                                   stars.width() - 28, starsHeight + 16),
                            12, 12);
    drawStars(painter, stars, alone);
    painter.restore();
}

} // namespace tracing
