/*
 * Draws overview pictures of the library's characters on white sheets, using the same renderer and
 * timelines as the clips. contactSheet lays out finished characters in a grid, optionally each
 * beside its filled glyph. The two strip functions give each requested character a row of panels
 * taken at chosen moments of its timeline, and the character with the most strokes sets the
 * sheet's width.
 */
#include "tools/clipgen/DocPictures.h"

#include <algorithm>
#include <iterator>

#include <QPainter>

#include "strokes/Renderer.h"
#include "strokes/Timeline.h"

namespace clipgen {

namespace {

constexpr int kPanelBox = 320; // the writing box at panel size (half of the clips' 640)
constexpr int kGap = 8;

} // namespace

QImage contactSheet(const strokes::StrokeLibrary& library, int columns, int cell, bool withGlyph) {
    const int perCharacter = withGlyph ? 2 : 1;
    const int count = static_cast<int>(library.characters().size()) * perCharacter;
    // Rounds up, so a part-filled last row still gets its space: 7 cells in 3 columns need 3 rows.
    const int rows = (count + columns - 1) / columns;
    // Each cell brings the gap before it, and one more closes the edge: 3 columns of 100 pixels
    // make 3 * 108 + 8 = 332.
    QImage sheet(columns * (cell + kGap) + kGap, rows * (cell + kGap) + kGap, QImage::Format_RGB32);
    sheet.fill(Qt::white);
    QPainter p(&sheet);
    strokes::Style style;
    style.digits = &library;
    style.fillPaper = true;
    style.numbers = false;
    int i = 0;
    for (const strokes::Character& c : library.characters()) {
        // `i` counts cells, not characters, so a character and its glyph take neighbouring cells;
        // with an odd number of columns a pair can be split across two rows.
        for (int n = 0; n < perCharacter; ++n, ++i) {
            const QRectF box(kGap + (i % columns) * (cell + kGap), kGap + (i / columns) * (cell + kGap), cell,
                             cell);
            if (n == 0) {
                strokes::drawCharacter(p, box, c, strokes::finished(c), style);
            } else {
                strokes::drawWritingBox(p, box, style);
                p.save();
                p.setRenderHint(QPainter::Antialiasing);
                // Maps the glyph's box units onto this cell; the save and restore around it keep
                // the mapping from affecting later cells.
                p.setTransform(strokes::boxToTarget(box), true);
                p.fillPath(c.glyph(), style.ink);
                p.restore();
            }
        }
    }
    p.end();
    return sheet;
}

QImage strokeStrips(const strokes::StrokeLibrary& library, const QString& characters) {
    // One panel per stroke plus a last one for the end of the animation.
    int columns = 0;
    for (const QChar ch : characters)
        columns = std::max(columns, library.character(ch.unicode()).strokeCount() + 1);
    const int cell = kPanelBox + 2 * kGap;
    QImage strips(columns * cell + kGap, static_cast<int>(characters.size()) * cell + kGap,
                  QImage::Format_RGB32);
    strips.fill(Qt::white);
    QPainter p(&strips);
    strokes::Style style;
    style.digits = &library;
    style.fillPaper = true;
    int row = 0;
    for (const QChar ch : characters) {
        const strokes::Character& c = library.character(ch.unicode());
        const strokes::Timeline timeline(c);
        for (int k = 0; k <= c.strokeCount(); ++k) {
            // Two thirds of the way through the stroke's time: a stroke from 1.0 to 2.5 s is shown
            // at 2.0 s.
            const double t =
                k < c.strokeCount()
                    ? timeline.strokeStart(k) + (timeline.strokeEnd(k) - timeline.strokeStart(k)) * 2 / 3
                    : timeline.duration();
            const QRectF box(kGap + k * cell, kGap + row * cell, kPanelBox, kPanelBox);
            strokes::drawCharacter(p, box, c, timeline.at(t), style);
        }
        ++row;
    }
    p.end();
    return strips;
}

QImage midStrokeStrips(const strokes::StrokeLibrary& library, const QString& characters) {
    constexpr double kFractions[] = {0.25, 0.5, 0.75};
    constexpr int kPerStroke = static_cast<int>(std::size(kFractions));
    int columns = 0;
    for (const QChar ch : characters)
        columns = std::max(columns, library.character(ch.unicode()).strokeCount() * kPerStroke);
    const int cell = kPanelBox + 2 * kGap;
    QImage strips(columns * cell + kGap, static_cast<int>(characters.size()) * cell + kGap,
                  QImage::Format_RGB32);
    strips.fill(Qt::white);
    QPainter p(&strips);
    strokes::Style style;
    style.digits = &library;
    style.fillPaper = true;
    int row = 0;
    for (const QChar ch : characters) {
        const strokes::Character& c = library.character(ch.unicode());
        const strokes::Timeline timeline(c);
        for (int k = 0; k < c.strokeCount(); ++k)
            for (int f = 0; f < kPerStroke; ++f) {
                // The clip's own frame nearest that far along the stroke.
                double t = timeline.strokeStart(k);
                // Steps in thirtieths of a second from the stroke's start until the drawn length
                // reaches the fraction: for a length of 80 and 0.25, the first step with at least
                // 20 drawn. The test against the stroke's end stops the loop if that length is not
                // reached.
                while (t < timeline.strokeEnd(k) && timeline.drawnAfter(k, t - timeline.strokeStart(k)) <
                                                        kFractions[f] * c.stroke(k).length())
                    t += 1.0 / 30;
                // Panels run stroke by stroke: the half-way panel of the second stroke (k = 1, f =
                // 1) is in column 4, counted from 0.
                const QRectF box(kGap + (k * kPerStroke + f) * cell, kGap + row * cell, kPanelBox, kPanelBox);
                strokes::drawCharacter(p, box, c, timeline.at(t), style);
            }
        ++row;
    }
    p.end();
    return strips;
}

} // namespace clipgen
