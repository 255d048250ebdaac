#include "sheets/StrokeArt.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

#include <QFont>
#include <QFontMetricsF>
#include <QLineF>
#include <QPainter>
#include <QPolygonF>

#include "strokes/Renderer.h"
#include "strokes/Simplify.h"
#include "strokes/StrokeLibrary.h"

namespace sheets {

namespace {

// Outlines made of straight segments only (the results of path arithmetic) come with a vertex every
// fraction of a unit. Douglas-Peucker to within kTolerance box units (0.06 mm on the model, 0.03 mm in the
// strip) keeps them smooth at 300 dpi (at 0.3 units a loop's edge showed facets) and cuts them to a
// fraction in a PDF (the sheet of あ: 58 KB).
constexpr double kTolerance = 0.1;

QPainterPath simplifiedOutline(const QPainterPath& path) {
    for (int i = 0; i < path.elementCount(); ++i)
        if (path.elementAt(i).isCurveTo())
            return path; // a font's curves are compact already
    QPainterPath out;
    out.setFillRule(path.fillRule());
    for (const QPolygonF& ring : path.toSubpathPolygons()) {
        if (ring.size() < 4) {
            out.addPolygon(ring);
            continue;
        }
        // Split the closed ring at its farthest point from the start, so that neither half is degenerate.
        int far = 1;
        for (int i = 1; i < ring.size(); ++i)
            if (QLineF(ring[0], ring[i]).length() > QLineF(ring[0], ring[far]).length())
                far = i;
        QPolygonF kept = strokes::simplifiedRun(ring.mid(0, far + 1), kTolerance);
        kept.removeLast(); // the far point starts the second half
        kept += strokes::simplifiedRun(ring.mid(far), kTolerance);
        out.addPolygon(kept);
        out.closeSubpath();
    }
    return out;
}

const strokes::Character& characterOf(const strokes::StrokeLibrary& library, char16_t character) {
    const strokes::Character* c = library.find(character);
    if (!c)
        throw std::invalid_argument("The stroke library has no strokes for this character.");
    return *c;
}

} // namespace

StrokeArt::StrokeArt(const strokes::StrokeLibrary& library) : m_library(library) {}

int StrokeArt::strokeCount(char16_t character) const {
    return characterOf(m_library, character).strokeCount();
}

strokes::Style StrokeArt::style(const Look& look) const {
    strokes::Style style;
    style.ink = look.ink;
    style.highlight = look.current;
    style.numberDone = look.ink;
    style.numberText = Qt::white;
    style.fillPaper = false;
    style.writingBox = false;
    style.paleGlyph = false;
    style.numbers = look.numbers;
    style.penTip = false;
    style.digits = &m_noDigits;
    return style;
}

const QPainterPath& StrokeArt::outline(const strokes::Character& c, int k) const {
    const auto key = std::make_pair(c.character(), k);
    auto it = m_outlines.find(key);
    if (it == m_outlines.end())
        // The glyph as it is (a font's curves, or our pen's stroker outline, curves at every turn); a share
        // is the result of path arithmetic, thinned.
        it = m_outlines.emplace(key, k >= 0 ? simplifiedOutline(c.share(k)) : c.glyph()).first;
    return it->second;
}

void StrokeArt::draw(QPainter& painter, char16_t character, const QRectF& box, const Look& look) const {
    const strokes::Character& c = characterOf(m_library, character);
    const int n = std::clamp(look.strokes, 0, c.strokeCount());
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setTransform(strokes::boxToTarget(box), true);
    if (n == c.strokeCount() && look.current == look.ink) {
        // Every stroke in one colour: the glyph itself, which is the union of the shares.
        painter.fillPath(outline(c, -1), look.ink);
    } else {
        // Each stroke's share of the ink: the pixels the renderer reveals for that stroke once it is written.
        for (int k = 0; k < n; ++k)
            painter.fillPath(outline(c, k), k + 1 == n ? look.current : look.ink);
    }
    painter.restore();
    if (!look.numbers)
        return;
    // The discs from the renderer (given no digits, it draws only the disc); the digit as text of the font,
    // which a PDF holds once however often it is used, where the library's digit outlines would be repeated
    // in full at every number.
    const strokes::Style discs = style(look);
    const QTransform toBox = strokes::boxToTarget(box);
    const double radius = strokes::kNumberRadius * toBox.m11();
    QFont font(QStringLiteral("Klee One"));
    font.setWeight(QFont::DemiBold);
    font.setPixelSize(std::max(1, qRound(radius * 1.8)));
    font.setHintingPreference(QFont::PreferNoHinting);
    const QFontMetricsF metrics(font);
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setFont(font);
    painter.setPen(discs.numberText);
    for (int k = 0; k < n; ++k) {
        strokes::drawNumber(painter, box, c, k, k + 1 == n ? look.current : look.ink, discs);
        const QString digit = QString::number(k + 1);
        const QRectF ink = metrics.tightBoundingRect(digit);
        const QPointF centre = toBox.map(c.stroke(k).numberAt());
        painter.drawText(centre - ink.center(), digit);
    }
    painter.restore();
}

} // namespace sheets
