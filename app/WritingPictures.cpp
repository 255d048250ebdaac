/*
 * Paints the pictures and marks that go with writing a character by hand, and picks the words that
 * answer an attempt. Nothing is remembered between calls: the caller passes places, opacity and
 * blink phase each time, in the painter's coordinates. The drawing functions save the painter and
 * restore it, so its pen, brush and font come back unchanged. feedbackWords() turns the result of
 * a check into short lines of the kind drawWords() sets on a card, and an empty list there means
 * no card at all.
 */
#include "app/WritingPictures.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include <QPainter>
#include <QPainterPath>

#include "app/PanelTarget.h"
#include "app/Pencil.h"
#include "strokes/Renderer.h"

namespace writing {

namespace {

const QColor kShown(0xE8, 0x55, 0x2F); // the clips' highlight
const QColor kHelp(0x3E, 0x78, 0xC2);  // the clips' numbers
const QColor kGold(0xF5, 0xB3, 0x2E);
const QColor kWords(0x26, 0x28, 0x33);

// Multiplies the colour's own alpha instead of replacing it, so a fill that is already pale keeps
// its proportion: alpha 50 at opacity 0.5 becomes about 25.
QColor faded(QColor c, double opacity) {
    c.setAlphaF(static_cast<float>(std::clamp(opacity, 0.0, 1.0) * c.alphaF()));
    return c;
}

// A vector of no length gives the direction to the right, so arrows and endings can still be drawn
// when points coincide, without dividing by zero.
QPointF unit(QPointF v) {
    const double l = std::hypot(v.x(), v.y());
    return l > 0 ? v / l : QPointF(1, 0);
}

// Ten corners, 36 degrees apart, lie in turn on the outer radius and at 0.45 of it (8 and 3.6 for
// radius 8). The first is at -90 degrees, which points up because y grows downwards. Pen and brush
// are left changed, so the caller must save the painter.
void star(QPainter& painter, QPointF centre, double radius) {
    QPainterPath path;
    for (int i = 0; i < 10; ++i) {
        const double angle = -std::numbers::pi / 2 + i * std::numbers::pi / 5;
        const double r = i % 2 ? radius * 0.45 : radius;
        const QPointF p = centre + QPointF(std::cos(angle), std::sin(angle)) * r;
        i == 0 ? path.moveTo(p) : path.lineTo(p);
    }
    path.closeSubpath();
    painter.setPen(QPen(QColor(0xD0, 0x80, 0x10), 1.2));
    painter.setBrush(kGold);
    painter.drawPath(path);
}

} // namespace

// A negative `shown` or `asked` leaves that part out, and so does an `asked` equal to the stroke
// count, when no stroke is left to ask for.
void drawSmallModel(QPainter& painter, const QRectF& target, const strokes::Character& character, int shown,
                    int asked, double blink) {
    painter.save();
    strokes::Style style;
    style.fillPaper = true;
    style.numbers = false;
    style.penTip = false;
    strokes::Moment moment; // nothing in ink: the whole glyph pale
    strokes::drawCharacter(painter, target, character, moment, style);
    if (shown >= 0)
        strokes::drawShare(painter, target, character, shown, faded(kShown, 0.35 + 0.65 * blink));
    if (asked >= 0 && asked < character.strokeCount()) {
        // The stroke asked for: a ring at its start and its number beside it, large enough to read at
        // this size (the clips' number discs would be three pixels across here).
        const QTransform toTarget = strokes::boxToTarget(target);
        const QPointF start = toTarget.map(character.stroke(asked).start());
        // Runs against the blink of the shown stroke: at blink 1 that stroke is at full strength
        // and this ring at 0.35, at blink 0 the other way round. Neither fades out completely.
        const double on = 0.35 + 0.65 * (1 - blink);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(QPen(faded(kHelp, on), 2.5));
        painter.setBrush(Qt::NoBrush);
        painter.drawEllipse(start, 6, 6);
        const QPointF toMiddle = target.center() - start;
        // The number goes up and to the side away from the model's middle, so that it covers less
        // of the glyph: a start left of the middle puts it 11 pixels further left, a start right
        // of it 11 further right.
        const QPointF disc = start - unit(toMiddle) * 1 + QPointF(toMiddle.x() > 0 ? -11 : 11, -11);
        // Keeps the whole disc of radius 10 on the model: with the left edge at 0, a centre at -7
        // moves to 10. The model must be at least 20 pixels wide and high, or the bounds of
        // std::clamp cross.
        const QPointF inside(std::clamp(disc.x(), target.left() + 10, target.right() - 10),
                             std::clamp(disc.y(), target.top() + 10, target.bottom() - 10));
        painter.setPen(Qt::NoPen);
        painter.setBrush(faded(kHelp, on));
        painter.drawEllipse(inside, 10, 10);
        QFont font = painter.font();
        font.setPixelSize(14);
        font.setBold(true);
        painter.setFont(font);
        painter.setPen(faded(Qt::white, on));
        painter.drawText(QRectF(inside.x() - 10, inside.y() - 10, 20, 20), Qt::AlignCenter,
                         QString::number(asked + 1));
    }
    painter.restore();
}

void drawArrowAlong(QPainter& painter, const std::vector<QPointF>& path, double opacity) {
    if (path.size() < 2)
        return;
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    const QColor colour = faded(kShown, 0.85 * opacity);
    painter.setPen(QPen(colour, 7, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    painter.setBrush(Qt::NoBrush);
    QPainterPath line(path.front());
    for (std::size_t i = 1; i < path.size(); ++i)
        line.lineTo(path[i]);
    // Drawn as one path, so the translucent colour does not darken where the pieces join.
    painter.drawPath(line);
    // The head, along the last stretch of the stroke.
    const QPointF tip = path.back();
    // The direction is taken from a point at least 12 pixels behind the tip, because the last
    // points may lie so close that a tiny wobble would turn the head. With points 5 pixels apart
    // on a straight line it goes back three, to 15. A shorter path ends at its first point.
    std::size_t back = path.size() - 1;
    while (back > 0 && std::hypot(tip.x() - path[back].x(), tip.y() - path[back].y()) < 12)
        --back;
    const QPointF along = unit(tip - path[back]);
    const QPointF across(-along.y(), along.x());
    QPolygonF head{tip + along * 10, tip - along * 12 + across * 13, tip - along * 12 - across * 13};
    painter.setPen(Qt::NoPen);
    painter.setBrush(colour);
    painter.drawPolygon(head);
    painter.restore();
}

void drawPlaceMark(QPainter& painter, QPointF at, double opacity) {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(faded(kHelp, opacity), 3));
    painter.setBrush(faded(QColor(0x3E, 0x78, 0xC2, 50), opacity));
    painter.drawEllipse(at, 14, 14);
    painter.setPen(Qt::NoPen);
    painter.setBrush(faded(kHelp, opacity));
    painter.drawEllipse(at, 4.5, 4.5);
    painter.restore();
}

QString endingName(practice::EndKind kind) {
    switch (kind) {
    case practice::EndKind::Stop:
        return QStringLiteral("とめ");
    case practice::EndKind::Flick:
        return QStringLiteral("はね");
    case practice::EndKind::Sweep:
        return QStringLiteral("はらい");
    }
    return {};
}

void drawEndingMark(QPainter& painter, QFont font, QPointF at, QPointF heading, practice::EndKind taught,
                    double opacity) {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    const QColor colour = faded(kShown, opacity);
    painter.setPen(QPen(colour, 3));
    painter.setBrush(faded(QColor(255, 255, 255, 170), opacity));
    painter.drawEllipse(at, 18, 18);
    // The taught ending in small, drawn from the ring's middle the way the stroke went.
    const QPointF along = unit(heading), across(-along.y(), along.x());
    QPainterPath picture;
    painter.setPen(QPen(colour, 5, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    painter.setBrush(Qt::NoBrush);
    // Starting 10 pixels behind the middle keeps each of the three pictures inside the ring of
    // radius 18.
    const QPointF from = at - along * 10;
    switch (taught) {
    case practice::EndKind::Stop:
        picture.moveTo(from);
        picture.lineTo(at + along * 4);
        painter.drawPath(picture);
        painter.setPen(Qt::NoPen);
        painter.setBrush(colour);
        painter.drawEllipse(at + along * 4, 4.5, 4.5);
        break;
    case practice::EndKind::Flick:
        picture.moveTo(from);
        picture.lineTo(at + along * 6);
        // The hook turns back to the `across` side. For a stroke going straight down, along is (0,
        // 1) and across (-1, 0), so it ends 9 pixels left of the middle and 5 above it.
        picture.lineTo(at + along * 1 + across * 9 - along * 6);
        painter.drawPath(picture);
        break;
    case practice::EndKind::Sweep: {
        // A tail that thins to nothing.
        painter.setPen(Qt::NoPen);
        painter.setBrush(colour);
        QPolygonF tail{from + across * 3.5, at + along * 12, from - across * 3.5};
        painter.drawPolygon(tail);
        break;
    }
    }
    font.setPixelSize(16);
    font.setBold(true);
    painter.setFont(font);
    painter.setPen(colour);
    painter.drawText(QRectF(at.x() - 40, at.y() + 20, 80, 22), Qt::AlignCenter, endingName(taught));
    painter.restore();
}

QStringList feedbackWords(const practice::Feedback& f, int asked, practice::EndKind taught) {
    using practice::Fault;
    if (f.accepted) {
        // An ending that was not checked counts as faultless, whatever the ending field holds, so
        // with the check off an accepted stroke brings no words.
        switch (f.endingChecked ? f.ending.fault : practice::EndingFault::None) {
        case practice::EndingFault::None:
            return {};
        case practice::EndingFault::SweepAsStop:
            return {QStringLiteral("さいごは"), QStringLiteral("はらおう")};
        case practice::EndingFault::StopAsSweep:
            return {QStringLiteral("さいごは"), QStringLiteral("とめよう")};
        case practice::EndingFault::FlickMissing:
            return {QStringLiteral("さいごは"), QStringLiteral("はねよう")};
        case practice::EndingFault::FlickAdded:
            // The cure for an unwanted flick depends on what the stroke should end with: a stop,
            // or otherwise a sweep.
            return {QStringLiteral("さいごは"), taught == practice::EndKind::Stop
                                                    ? QStringLiteral("とめよう")
                                                    : QStringLiteral("はらおう")};
        }
        return {};
    }
    switch (f.fault) {
    case Fault::OtherStroke:
        // Strokes are counted from 0 in the code and from 1 for the child: a matched stroke 2
        // while 0 is asked reads 3かくめ, then 1かくめ.
        return {QStringLiteral("それは"), QStringLiteral("%1かくめ").arg(f.matchedStroke + 1),
                QStringLiteral("いまは"), QStringLiteral("%1かくめ").arg(asked + 1)};
    case Fault::Reversed:
        return {QStringLiteral("むきが"), QStringLiteral("はんたい")};
    case Fault::StartFar:
        return {QStringLiteral("かきはじめは"), QStringLiteral("ここ")};
    case Fault::EndFar:
        return {QStringLiteral("おわりは"), QStringLiteral("ここ")};
    case Fault::TooShort:
        return {QStringLiteral("もうすこし"), QStringLiteral("ながく")};
    case Fault::TooLong:
        return {QStringLiteral("もうすこし"), QStringLiteral("みじかく")};
    // These give no place or direction to point at, so they share the general words below.
    case Fault::Shape:
    case Fault::NotFinite:
    case Fault::None:
        break;
    }
    return {QStringLiteral("もういちど")};
}

void drawWords(QPainter& painter, QFont font, const QRectF& column, const QStringList& lines,
               double opacity) {
    if (lines.isEmpty() || opacity <= 0)
        return;
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    font.setPixelSize(18);
    font.setBold(true);
    painter.setFont(font);
    const double step = 24;
    // The card grows with its lines, 24 pixels each and 6 above and below: two lines make 60
    // pixels, four make 108.
    const QRectF card(column.left(), column.top(), column.width(), step * lines.size() + 12);
    painter.setPen(Qt::NoPen);
    painter.setBrush(faded(QColor(255, 255, 255, 235), opacity));
    painter.drawRoundedRect(card, 10, 10);
    painter.setPen(faded(kWords, opacity));
    for (int i = 0; i < lines.size(); ++i)
        painter.drawText(QRectF(card.left(), card.top() + 6 + i * step, card.width(), step), Qt::AlignCenter,
                         lines[i]);
    painter.restore();
}

// Everything is a share of the square's width, so the picture works at any size. At 100 the box
// runs from 6 to 68 and the pencil from 36 to 100, overlapping the box's lower right part.
void writePicture(QPainter& painter, const QRectF& square, const QColor& colour) {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    const double s = square.width();
    const QRectF box(square.left() + s * 0.06, square.top() + s * 0.06, s * 0.62, s * 0.62);
    painter.setPen(QPen(colour, s * 0.04));
    painter.setBrush(QColor(255, 255, 255));
    painter.drawRect(box);
    QPen cross(colour.lighter(150), s * 0.02, Qt::DashLine);
    painter.setPen(cross);
    painter.drawLine(QPointF(box.center().x(), box.top()), QPointF(box.center().x(), box.bottom()));
    painter.drawLine(QPointF(box.left(), box.center().y()), QPointF(box.right(), box.center().y()));
    // A stroke just written, and the pencil that wrote it resting on the box's corner.
    painter.setPen(QPen(pencil::kColour, s * 0.05, Qt::SolidLine, Qt::RoundCap));
    painter.drawLine(QPointF(box.left() + s * 0.14, box.top() + s * 0.2),
                     QPointF(box.right() - s * 0.12, box.top() + s * 0.16));
    // Restored before the pencil is drawn, so that pencilPicture() starts from the caller's
    // painter state and not from the thick round pen used here.
    painter.restore();
    PanelTarget::pencilPicture(
        painter, QRectF(square.left() + s * 0.36, square.top() + s * 0.36, s * 0.64, s * 0.64), colour);
}

// The marks differ in shape as well as colour: a star, an empty ring, a small full dot. A stroke
// still open gets none.
void drawStrokeMark(QPainter& painter, QPointF at, practice::WritingSession::Mark mark) {
    using Mark = practice::WritingSession::Mark;
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    switch (mark) {
    case Mark::Right:
        star(painter, at, 8);
        break;
    case Mark::EndingNotQuite:
        painter.setPen(QPen(kShown, 2.5));
        painter.setBrush(Qt::NoBrush);
        painter.drawEllipse(at, 7, 7);
        break;
    case Mark::Helped:
        painter.setPen(Qt::NoPen);
        painter.setBrush(kHelp);
        painter.drawEllipse(at, 5, 5);
        break;
    case Mark::Open:
        break;
    }
    painter.restore();
}

} // namespace writing
