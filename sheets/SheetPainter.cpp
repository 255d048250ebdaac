/*
 * Turns a list of positions into printed pages. `writeSheets` prepares the device, then for each
 * position asks the art for the stroke count, has a layout made for it and hands both to
 * `paintSheet`. That paints boxes and text itself and leaves the characters to the art, told by a
 * Look how many strokes to show and in which colours. Lengths are in millimetres until multiplied
 * by the layout's scale.
 */
#include "sheets/SheetPainter.h"

#include <algorithm>
#include <stdexcept>

#include <QFont>
#include <QPagedPaintDevice>
#include <QPainter>
#include <QPen>

#include "catalogue/Catalogue.h"
#include "sheets/KanaRows.h"
#include "sheets/SheetText.h"

namespace sheets {

namespace {

constexpr double kBoxLineMm = 0.35;
constexpr double kGuideLineMm = 0.25;
constexpr double kGuideDashMm = 1.2;

const char16_t* const kFooterProgram = u"Kanatrace50H（かなたどり）　れんしゅうシート";
// Decoded with `fromUtf8`, so the compiler's execution character set has to be UTF-8 for the ©
// signs to come out right.
const char* const kFooterAttribution =
    "Stroke order: KanjiVG, \u00A9 Ulrich Apel, CC BY-SA 3.0 "
    "(https://creativecommons.org/licenses/by-sa/3.0/); "
    "this sheet likewise. Font: Klee One, \u00A9 The Klee Project Authors, SIL Open Font License 1.1.";

} // namespace

const SheetColours& sheetColours() {
    // Filled by position, so the order must stay that of the members of `SheetColours`.
    static const SheetColours colours{
        QColor(0x1E, 0x1E, 0x1E), // ink: luminance 30
        QColor(0xD2, 0x40, 0x1E), // highlight: luminance 104
        QColor(0xC4, 0xC4, 0xC4), // pale: luminance 196, 23 % coverage
        QColor(0x8C, 0x8C, 0x8C), // box line: luminance 140
        QColor(0xA8, 0xA8, 0xA8), // guide: luminance 168
        QColor(0x1E, 0x1E, 0x1E),
    };
    return colours;
}

void drawWritingBox(QPainter& painter, const QRectF& box, double unitsPerMm) {
    painter.save();
    painter.setBrush(Qt::NoBrush);
    QPen guide(sheetColours().guideLine, kGuideLineMm * unitsPerMm, Qt::CustomDashLine, Qt::FlatCap);
    // Qt counts dashes in pen widths: 1.2 / 0.25 = 4.8 widths is 1.2 mm at any resolution. Flat
    // caps keep the gaps that long too.
    guide.setDashPattern({kGuideDashMm / kGuideLineMm, kGuideDashMm / kGuideLineMm});
    painter.setPen(guide);
    painter.drawLine(QPointF(box.center().x(), box.top()), QPointF(box.center().x(), box.bottom()));
    painter.drawLine(QPointF(box.left(), box.center().y()), QPointF(box.right(), box.center().y()));
    // The border comes after the cross, so it covers the ends of the dashed lines.
    painter.setPen(
        QPen(sheetColours().boxLine, kBoxLineMm * unitsPerMm, Qt::SolidLine, Qt::SquareCap, Qt::MiterJoin));
    painter.drawRect(box);
    painter.restore();
}

void paintSheet(QPainter& painter, const SheetLayout& l, int position, const CharacterArt& art) {
    // Looked up before anything is painted or saved, so a bad position throws with the painter
    // untouched.
    const char16_t character = catalogue::entryAt(position).character;
    const int strokes = art.strokeCount(character);
    const double mm = l.unitsPerMm;
    const SheetColours& c = sheetColours();
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);

    drawText(painter, l.name, Qt::AlignLeft | Qt::AlignVCenter,
             QString::fromStdU16String(characterName(position)), textFont(11, mm, true));
    const QFont small = textFont(4.2, mm);
    drawText(painter, l.nameField, Qt::AlignLeft | Qt::AlignBottom, QStringLiteral("なまえ"), small);
    // `drawText` leaves its own pen set, so the line needs its pen after the label. The line
    // starts 16 mm in, past three kana of 4.2 mm.
    painter.setPen(QPen(c.boxLine, kBoxLineMm * mm));
    const double lineY = l.nameField.bottom() - 0.3 * mm;
    painter.drawLine(QPointF(l.nameField.left() + 16 * mm, lineY), QPointF(l.nameField.right(), lineY));

    drawWritingBox(painter, l.model, mm);
    // Equal ink and current colours let `StrokeArt` fill the glyph whole instead of share by
    // share.
    art.draw(painter, character, l.model, Look{strokes, c.ink, c.ink, true});

    drawText(painter, l.stripCaption, Qt::AlignLeft | Qt::AlignTop, QStringLiteral("かきじゅん"), small);
    for (int k = 1; k <= static_cast<int>(l.strip.size()); ++k) {
        const QRectF& box = l.strip[static_cast<std::size_t>(k - 1)];
        drawWritingBox(painter, box, mm);
        // Box k shows strokes 1 to k with the k-th highlighted, so the last box holds the complete
        // character.
        art.draw(painter, character, box, Look{k, c.ink, c.highlight, true});
    }

    for (std::size_t r = 0; r < l.rows.size(); ++r) {
        // Five strokes give 5 pale ones in the first row, 3 in the second and none below.
        const int pale = r == 0 ? strokes : r == 1 ? firstStrokesShown(strokes) : 0;
        for (const QRectF& box : l.rows[r]) {
            drawWritingBox(painter, box, mm);
            if (pale > 0)
                art.draw(painter, character, box, Look{pale, c.pale, c.pale, false});
        }
    }

    const QFont footer = textFont(2.6, mm);
    drawText(painter, l.footer, Qt::AlignLeft | Qt::AlignBottom | Qt::TextWordWrap,
             QString::fromUtf16(kFooterProgram) + QChar(u'\n') + QString::fromUtf8(kFooterAttribution),
             footer);
    painter.restore();
}

void writeSheets(QPagedPaintDevice& device, const std::vector<int>& positions, const CharacterArt& art,
                 const std::function<bool(int pagesDone)>& pageDone) {
    // The whole paper is ours to place things on; our margins are wider than any printer's unprintable edge.
    QPageLayout pageLayout = device.pageLayout();
    // Set before the painter begins, as the first page takes its layout then. Only orientation and
    // mode change; the paper size stays the device's.
    pageLayout.setOrientation(QPageLayout::Portrait);
    pageLayout.setMode(QPageLayout::FullPageMode);
    device.setPageLayout(pageLayout);

    QPainter painter;
    if (!painter.begin(&device))
        throw std::runtime_error("いんさつを はじめられませんでした");
    const int dpi = device.logicalDpiX();
    const QRectF paper = device.pageLayout().fullRectPixels(dpi);
    const double unitsPerMm = dpi / 25.4;
    for (std::size_t i = 0; i < positions.size(); ++i) {
        // `begin()` has already opened the first page, so three positions need two new ones.
        if (i > 0 && !device.newPage())
            throw std::runtime_error("いんさつの とちゅうで ページを ふやせませんでした");
        const int position = positions[i];
        // Laid out afresh for each page, since the strip depends on the stroke count.
        const int strokes = art.strokeCount(catalogue::entryAt(position).character);
        paintSheet(painter, layoutSheet(QRectF(QPointF(0, 0), paper.size()), unitsPerMm, strokes), position,
                   art);
        // Also asked after the last page. On an early return the painter's destructor ends the
        // job.
        if (pageDone && !pageDone(static_cast<int>(i) + 1))
            return;
    }
}

} // namespace sheets
