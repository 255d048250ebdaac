#include "strokes/Renderer.h"

#include <algorithm>
#include <cmath>

#include <QPainterPath>

#include "strokes/StrokeLibrary.h"

namespace strokes {

namespace {

// Restores the painter's state however the call ends.
class SavedState {
public:
    explicit SavedState(QPainter& p) : m_painter(p) {
        m_painter.save();
        m_painter.setRenderHint(QPainter::Antialiasing);
    }
    ~SavedState() { m_painter.restore(); }
    SavedState(const SavedState&) = delete;
    SavedState& operator=(const SavedState&) = delete;

private:
    QPainter& m_painter;
};

// The pen tip's outer radius: kTipUnder of the ink's half-width under it (so that its antialiased edge stays
// on the ink), at most kTipShare of the character's half-width, at least kTipLeast of it; its ring is
// kTipRing of the radius.
constexpr double kTipUnder = 0.8;
constexpr double kTipShare = 0.8;
constexpr double kTipLeast = 0.15;
constexpr double kTipRing = 0.3;
// A numeral is this many disc radii tall, written with a pen this many times the digit's own.
constexpr double kNumeralHeight = 1.25;
constexpr double kNumeralWeight = 1.35;

double halfWidthAt(const std::vector<Section>& s, double at) {
    for (std::size_t i = 0; i + 1 < s.size(); ++i)
        if (at <= s[i + 1].arc) {
            const double span = s[i + 1].arc - s[i].arc;
            const double f = span > 0 ? std::clamp((at - s[i].arc) / span, 0.0, 1.0) : 0.0;
            return s[i].half + (s[i + 1].half - s[i].half) * f;
        }
    return s.back().half;
}

QRectF squareIn(const QRectF& target) {
    const double side = std::min(target.width(), target.height());
    return {target.center().x() - side / 2, target.center().y() - side / 2, side, side};
}

} // namespace

QTransform boxToTarget(const QRectF& target) {
    const QRectF square = squareIn(target);
    const double scale = square.width() / kBoxSize;
    return QTransform(scale, 0, 0, scale, square.left(), square.top());
}

Moment partwayLength(const Character& character, int k, double arcLength) {
    Moment m;
    k = std::clamp(k, 0, character.strokeCount() - 1);
    m.finished = k;
    m.drawn = std::clamp(arcLength, 0.0, character.stroke(k).length());
    m.penDown = true;
    m.numbersShown = k + 1;
    return m;
}

Moment partway(const Character& character, int k, double fraction) {
    k = std::clamp(k, 0, character.strokeCount() - 1);
    return partwayLength(character, k, std::clamp(fraction, 0.0, 1.0) * character.stroke(k).length());
}

Moment finished(const Character& character) {
    Moment m;
    m.finished = character.strokeCount();
    m.numbersShown = character.strokeCount();
    return m;
}

void drawWritingBox(QPainter& painter, const QRectF& target, const Style& style) {
    const SavedState saved(painter);
    const QRectF box = squareIn(target);
    const double u = box.width() / 640; // the guide's line widths are set for a 640-pixel box
    if (style.fillPaper)
        painter.fillRect(box, style.paper);
    if (!style.writingBox)
        return;
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(style.guide, 4 * u));
    painter.drawRect(box.adjusted(2 * u, 2 * u, -2 * u, -2 * u));
    QPen dashed(style.guide, 3 * u, Qt::CustomDashLine, Qt::FlatCap);
    dashed.setDashPattern({5, 4});
    painter.setPen(dashed);
    painter.drawLine(QPointF(box.center().x(), box.top() + 4 * u),
                     QPointF(box.center().x(), box.bottom() - 4 * u));
    painter.drawLine(QPointF(box.left() + 4 * u, box.center().y()),
                     QPointF(box.right() - 4 * u, box.center().y()));
}

void drawNumber(QPainter& painter, const QRectF& target, const Character& character, int k,
                const QColor& disc, const Style& style, double scale) {
    if (scale <= 0)
        return;
    const SavedState saved(painter);
    painter.setTransform(boxToTarget(target), true);
    const QPointF centre = character.stroke(k).numberAt();
    const double radius = kNumberRadius * scale;
    painter.setPen(Qt::NoPen);
    painter.setBrush(disc);
    painter.drawEllipse(centre, radius, radius);

    // The number is written along the library's own digit, so that it matches the digits children learn,
    // with a pen bolder than the digit's ink so that it reads at the disc's size.
    const StrokeLibrary& digits = style.digits ? *style.digits : StrokeLibrary::builtIn();
    const Character* digit = digits.find(static_cast<char16_t>(u'０' + (k + 1) % 10));
    if (!digit)
        return;
    const QRectF bounds = digit->glyph().boundingRect();
    if (bounds.height() <= 0)
        return;
    const double s = radius * kNumeralHeight / bounds.height();
    QTransform map;
    map.translate(centre.x(), centre.y());
    map.scale(s, s);
    map.translate(-bounds.center().x(), -bounds.center().y());
    painter.setTransform(map, true);
    painter.setPen(QPen(style.numberText, digit->halfWidth() * 2 * kNumeralWeight, Qt::SolidLine,
                        Qt::RoundCap, Qt::RoundJoin));
    painter.setBrush(Qt::NoBrush);
    for (const Stroke& stroke : digit->strokes()) {
        QPainterPath line(stroke.start());
        for (const QPointF& p : stroke.penPath())
            line.lineTo(p);
        painter.drawPath(line);
    }
}

void drawTaughtForm(QPainter& painter, const QRectF& target, const Character& character,
                    const QBrush& brush) {
    const SavedState saved(painter);
    painter.setTransform(boxToTarget(target), true);
    painter.setPen(Qt::NoPen);
    painter.setBrush(brush);
    painter.drawPath(character.glyph());
}

void drawShare(QPainter& painter, const QRectF& target, const Character& character, int k,
               const QBrush& brush) {
    const SavedState saved(painter);
    painter.setTransform(boxToTarget(target), true);
    painter.setPen(Qt::NoPen);
    painter.setBrush(brush);
    painter.drawPath(character.share(k));
}

void drawCharacter(QPainter& painter, const QRectF& target, const Character& character, const Moment& moment,
                   const Style& style) {
    const SavedState saved(painter);
    drawWritingBox(painter, target, style);
    const int count = character.strokeCount();
    const int finishedStrokes = std::clamp(moment.finished, 0, count);
    const bool drawing = finishedStrokes < count && (moment.penDown || moment.drawn > 0);
    {
        const SavedState inBox(painter);
        painter.setTransform(boxToTarget(target), true);
        painter.setPen(Qt::NoPen);
        if (style.paleGlyph)
            painter.fillPath(character.glyph(), style.pale);

        // The ink is the glyph: what each stroke has revealed of it, and once all are done the glyph itself
        // (with the swellings where strokes join). The current stroke goes first, so that where it crosses
        // a finished stroke, the finished stroke's ink stays on top.
        if (finishedStrokes == count) {
            painter.fillPath(character.glyph(), style.ink);
        } else {
            if (drawing)
                painter.fillPath(character.reveal(finishedStrokes, moment.drawn), style.highlight);
            for (int k = 0; k < finishedStrokes; ++k)
                painter.fillPath(character.reveal(k, character.stroke(k).length()), style.ink);
        }

        if (drawing && moment.penDown && style.penTip) {
            // A white disc ringed at the pen's point, no wider than the ink under it, so that a sweep's taper
            // and a flick's point show as they form; never smaller than a dot the eye can find.
            const QPointF tip = character.stroke(finishedStrokes).pointAt(moment.drawn);
            const double under = halfWidthAt(character.sections(finishedStrokes), moment.drawn);
            const double outer = std::min(character.halfWidth() * kTipShare,
                                          std::max(under * kTipUnder, character.halfWidth() * kTipLeast));
            const double ring = outer * kTipRing;
            painter.setPen(QPen(style.penTipRing, ring));
            painter.setBrush(style.penTipFill);
            painter.drawEllipse(tip, outer - ring / 2, outer - ring / 2);
        }
    }

    if (!style.numbers)
        return;
    const int shown = std::clamp(moment.numbersShown, 0, count);
    for (int k = 0; k < shown; ++k) {
        const QColor disc = k < finishedStrokes ? style.numberDone : style.numberCurrent;
        drawNumber(painter, target, character, k, disc, style, k == shown - 1 ? moment.newestNumber : 1.0);
    }
}

} // namespace strokes
