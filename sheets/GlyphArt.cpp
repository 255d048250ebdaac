/*
 * Draws a character as separate pieces of its font outline, each piece standing for a stroke.
 * pieces() does the main work: it turns the glyph into a path, fits it into a 1 x 1 box, groups
 * touching contours and sorts the groups, then keeps the result per character. strokeCount() and
 * draw() both start from it and both stop at 9 pieces, so the count and the drawing agree.
 */
#include "sheets/GlyphArt.h"

#include <algorithm>
#include <numeric>
#include <stdexcept>

#include <QFont>
#include <QPainter>

#include "catalogue/Catalogue.h"

namespace sheets {

namespace {

constexpr double kGlyphShare = 0.8; // of the box's side

bool known(char16_t character) {
    const auto& all = catalogue::entries();
    return std::any_of(all.begin(), all.end(), [&](const auto& e) { return e.character == character; });
}

} // namespace

std::vector<QPainterPath> GlyphArt::pieces(char16_t character) const {
    if (!known(character))
        throw std::invalid_argument("not a catalogue character");
    if (const auto it = m_pieces.find(character); it != m_pieces.end())
        return it->second;
    QFont font(QStringLiteral("Klee One"));
    font.setPixelSize(1000);
    font.setWeight(QFont::DemiBold);
    QPainterPath glyph;
    glyph.addText(0, 0, font, QString(QChar(character)));
    const QRectF bounds = glyph.boundingRect();
    const double scale = kGlyphShare / std::max(bounds.width(), bounds.height());
    // The call written last acts on the points first: centre to the origin, then scale, then move
    // to the middle of the unit box. A glyph 900 wide and 600 high gets the scale 0.8 / 900 and
    // ends up 0.8 by 0.53.
    QTransform toUnit;
    toUnit.translate(0.5, 0.5);
    toUnit.scale(scale, scale);
    toUnit.translate(-bounds.center().x(), -bounds.center().y());
    glyph = toUnit.map(glyph);

    // The outline's contours, curves kept; contours that touch or overlap belong to one piece.
    std::vector<QPainterPath> contours;
    for (int i = 0; i < glyph.elementCount(); ++i) {
        const QPainterPath::Element e = glyph.elementAt(i);
        if (e.isMoveTo()) {
            contours.emplace_back();
            contours.back().moveTo(e);
        } else if (e.isLineTo()) {
            contours.back().lineTo(e);
        } else if (e.isCurveTo()) {
            contours.back().cubicTo(e, glyph.elementAt(i + 1), glyph.elementAt(i + 2));
            i += 2;
        }
    }
    std::vector<std::size_t> group(contours.size());
    std::iota(group.begin(), group.end(), 0);
    auto root = [&](std::size_t i) {
        while (group[i] != i)
            i = group[i];
        return i;
    };
    // intersects() treats paths as areas, so a hole counts as touching the contour around it.
    // Links carry over: if 0 and 1 both meet 2 but not each other, 2 is tied to 0 and then 0 to 1,
    // which makes one piece.
    for (std::size_t i = 0; i < contours.size(); ++i)
        for (std::size_t j = i + 1; j < contours.size(); ++j)
            if (contours[i].intersects(contours[j]))
                group[root(j)] = root(i);
    std::vector<QPainterPath> result;
    std::vector<std::size_t> roots;
    for (std::size_t i = 0; i < contours.size(); ++i) {
        const auto at = std::find(roots.begin(), roots.end(), root(i));
        if (at == roots.end()) {
            roots.push_back(root(i));
            result.emplace_back();
            // With winding fill, overlapping contours that run the same way stay filled; odd-even
            // fill would cut out the overlap.
            result.back().setFillRule(Qt::WindingFill);
            result.back().addPath(contours[i]);
        } else {
            result[static_cast<std::size_t>(at - roots.begin())].addPath(contours[i]);
        }
    }
    // Ordered by left + top of the bounding box: a corner at (0.3, 0.1) gives 0.4 and comes before
    // one at (0.1, 0.4), which gives 0.5.
    std::sort(result.begin(), result.end(), [](const QPainterPath& a, const QPainterPath& b) {
        const QRectF ra = a.boundingRect(), rb = b.boundingRect();
        return ra.left() + ra.top() < rb.left() + rb.top();
    });
    m_pieces.emplace(character, result);
    return result;
}

int GlyphArt::strokeCount(char16_t character) const {
    return static_cast<int>(std::clamp<std::size_t>(pieces(character).size(), 1, 9));
}

void GlyphArt::draw(QPainter& painter, char16_t character, const QRectF& box, const Look& look) const {
    // Fetched before save(), so an unknown character throws with the painter untouched.
    const std::vector<QPainterPath> all = pieces(character);
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    QTransform toBox;
    toBox.translate(box.left(), box.top());
    toBox.scale(box.width(), box.height());
    const int n = std::min<int>(look.strokes, static_cast<int>(std::min<std::size_t>(all.size(), 9)));
    for (int i = 0; i < n; ++i) {
        // Compared with n, not with look.strokes: with 5 strokes asked for and 3 pieces there, the
        // third still gets the current colour.
        painter.setBrush(i + 1 == n ? look.current : look.ink);
        painter.drawPath(toBox.map(all[static_cast<std::size_t>(i)]));
    }
    if (look.numbers) {
        QFont font(QStringLiteral("Klee One"));
        font.setPixelSize(std::max(1, qRound(box.width() * 0.07)));
        painter.setFont(font);
        painter.setPen(look.ink);
        for (int i = 0; i < n; ++i) {
            const QRectF r = toBox.mapRect(all[static_cast<std::size_t>(i)].boundingRect());
            painter.drawText(QRectF(r.left() - box.width() * 0.08, r.top() - box.width() * 0.08,
                                    box.width() * 0.08, box.width() * 0.08),
                             Qt::AlignCenter, QString::number(i + 1));
        }
    }
    painter.restore();
}

} // namespace sheets
