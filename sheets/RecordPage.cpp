/*
 * Lays out and paints the one-page record: the catalogue's characters in a kana table, each with
 * its mark and last day, and a legend below. layoutRecordPage() turns the paper size into
 * rectangles in painter units, and paintRecordPage() fills them without measuring the paper again.
 * writeRecordPage() prepares the device and runs both. The table depends on rowPlaces() listing
 * its rows in the order of the catalogue, because the layout finds each row by counting positions
 * along that list.
 */
#include "sheets/RecordPage.h"

#include <algorithm>
#include <stdexcept>

#include <QFont>
#include <QPagedPaintDevice>
#include <QPainter>
#include <QPen>

#include "catalogue/Catalogue.h"
#include "sheets/KanaRows.h"
#include "sheets/MarkArt.h"
#include "sheets/SheetPainter.h"
#include "sheets/SheetText.h"

namespace sheets {

namespace {

constexpr double kMarginMm = 15;
constexpr double kHeaderMm = 30;   // title, name and date
constexpr double kBottomMm = 36;   // legend and footer
constexpr double kPanelGapMm = 10; // between the basic kana and the rest
constexpr int kSlots = 5;          // columns of the kana table
constexpr int kGridRows = 10;
constexpr double kLineMm = 0.35;

// Where each row of the kana table goes: panel (0 left, 1 right), grid row, and the slots its characters
// take. や and わ rows keep the table's gaps.
struct RowPlace {
    int panel;
    int gridRow;
    std::vector<int> columns;
};

std::vector<RowPlace> rowPlaces() {
    const std::vector<int> full{0, 1, 2, 3, 4};
    const std::vector<int> gapped{0, 2, 4};
    std::vector<RowPlace> places;
    for (int r = 0; r < 10; ++r) // あ か さ た な は ま や ら わ
        places.push_back({0, r, r == 7 || r == 9 ? gapped : full});
    // Ten slots for the one row of ten digits: the layout adds i / kSlots to the grid row, so ０ to
    // ４ go to row 6 and ５ to ９ to row 7. Row 5 of this panel stays empty.
    places.push_back({1, 6, {0, 1, 2, 3, 4, 0, 1, 2, 3, 4}}); // ０..９ in two rows, below the voiced kana
    for (int r = 0; r < 5; ++r)                               // が ざ だ ば ぱ
        places.push_back({1, r, full});
    return places;
}

} // namespace

RecordPageLayout layoutRecordPage(const QRectF& paper, double mm) {
    // One percent of slack, so an A5 page rounded to whole device units still passes.
    if (paper.width() < 148 * mm * 0.99 || paper.height() < 210 * mm * 0.99)
        throw std::invalid_argument("paper smaller than A5");
    RecordPageLayout l;
    l.unitsPerMm = mm;
    l.paper = paper;
    const double left = paper.left() + kMarginMm * mm;
    const double right = paper.right() - kMarginMm * mm;
    const double top = paper.top() + kMarginMm * mm;
    l.title = QRectF(left, top, (right - left) * 0.45, 12 * mm);
    l.nameField = QRectF(left + (right - left) * 0.48, top + 2 * mm, (right - left) * 0.52, 8 * mm);
    l.dateField = QRectF(l.nameField.left(), top + 13 * mm, l.nameField.width(), 6 * mm);

    const double gridTop = top + kHeaderMm * mm;
    const double gridBottom = paper.bottom() - kBottomMm * mm;
    // On A4 the grid is 297 - 45 - 36 = 216 mm high, so a row is 21.6 mm; a panel is (180 - 10) /
    // 2 = 85 mm wide and a slot 17 mm.
    const double rowHeight = (gridBottom - gridTop) / kGridRows;
    const double panelWidth = (right - left - kPanelGapMm * mm) / 2;
    const double slotWidth = panelWidth / kSlots;
    // The box, its mark and its day share the row: about 60 %, 16 %, 14 % of it, and never wider than a slot.
    const double box = std::min(slotWidth * 0.8, rowHeight * 0.6);
    // On A4 the box is min(13.6, 12.96) = 12.96 mm and the mark 3.46 mm high. With the day and the
    // gaps set below, a cell takes at most 98 % of its row and stays clear of the one beneath.
    const double markHeight = std::min(rowHeight * 0.16, box * 0.3);
    const double dateHeight = rowHeight * 0.14;

    l.cells.resize(catalogue::RSMaxNum);
    int position = 0;
    std::vector<RowPlace> places = rowPlaces();
    // Catalogue order is あ..ん, ０..９, が..ぽ: the places are listed in that order.
    for (const RowPlace& place : places) {
        // position is the first of its row here, having moved on by the length of each row before:
        // 0 for あ, 5 for か, 46 for the digits.
        const std::vector<int> row = rowOf(position);
        for (std::size_t i = 0; i < row.size(); ++i) {
            const int gridRow = place.gridRow + static_cast<int>(i) / kSlots;
            const double cellLeft =
                left + place.panel * (panelWidth + kPanelGapMm * mm) + place.columns.at(i) * slotWidth;
            const double cellTop = gridTop + gridRow * rowHeight;
            RecordCell& cell = l.cells.at(static_cast<std::size_t>(row[i]));
            cell.position = row[i];
            cell.box = QRectF(cellLeft + (slotWidth - box) / 2, cellTop + rowHeight * 0.04, box, box);
            cell.mark = QRectF(cellLeft + slotWidth * 0.02, cell.box.bottom() + rowHeight * 0.03,
                               slotWidth * 0.96, markHeight);
            cell.date = QRectF(cell.mark.left(), cell.mark.bottom() + rowHeight * 0.01, cell.mark.width(),
                               dateHeight);
        }
        position += static_cast<int>(row.size());
    }
    l.legend = QRectF(left, gridBottom + 5 * mm, right - left, 11 * mm);
    // The legend runs from 31 to 20 mm above the paper's edge and the footer begins right there,
    // so a change to kBottomMm alone would push one into the other or open a gap.
    l.footer = QRectF(left, paper.bottom() - kMarginMm * mm - 5 * mm, right - left, 5 * mm);
    return l;
}

QString pageDate(const QDate& day) {
    return QStringLiteral("%1ねん %2がつ %3にち").arg(day.year()).arg(day.month()).arg(day.day());
}

QString cellDate(const QDate& day, const QDate& printedOn) {
    if (!day.isValid())
        return {};
    const QString monthDay = QStringLiteral("%1/%2").arg(day.month()).arg(day.day());
    // 2026-12-19 gives 12/19 on a page printed in 2026 and 2026/12/19 on one printed in 2027.
    return day.year() == printedOn.year() ? monthDay : QStringLiteral("%1/").arg(day.year()) + monthDay;
}

QDate lastDay(const progress::CharacterRecord& r) {
    QDate last;
    // Invalid dates are skipped; when none is valid the result is invalid too, and cellDate() then
    // leaves the cell blank.
    for (const QDate& d : {r.watched.last, r.traced.last, r.written.last})
        if (d.isValid() && (!last.isValid() || d > last))
            last = d;
    return last;
}

void paintRecordPage(QPainter& painter, const RecordPageLayout& l, const progress::Record& record,
                     const QDate& printedOn, const CharacterArt& art) {
    const double mm = l.unitsPerMm;
    const SheetColours& c = sheetColours();
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);

    drawText(painter, l.title, Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("できた ひょう"),
             textFont(10, mm, true));
    const QFont small = textFont(4.2, mm);
    drawText(painter, l.nameField, Qt::AlignLeft | Qt::AlignBottom, QStringLiteral("なまえ"), small);
    painter.setPen(QPen(c.boxLine, kLineMm * mm));
    const double lineY = l.nameField.bottom() - 0.3 * mm;
    painter.drawLine(QPointF(l.nameField.left() + 16 * mm, lineY), QPointF(l.nameField.right(), lineY));
    drawText(painter, l.dateField, Qt::AlignLeft | Qt::AlignVCenter, pageDate(printedOn), small);

    // The text size follows the date strip when that is low: 3.02 mm on A4 gives 2.57, under the
    // limit of 2.8. The cells share one height, so the first stands for them all.
    const QFont dateFont = textFont(std::min(2.8, l.cells.front().date.height() / mm * 0.85), mm);
    for (const RecordCell& cell : l.cells) {
        const progress::CharacterRecord& entry = record.at(cell.position);
        const char16_t character = catalogue::entryAt(cell.position).character;
        const int strokes = art.strokeCount(character);
        drawWritingBox(painter, cell.box, mm);
        // What has been done stands out in ink; the rest waits in pale grey.
        const QColor colour = entry.empty() ? c.pale : c.ink;
        art.draw(painter, character, cell.box, Look{strokes, colour, colour, false});
        paintMark(painter, cell.mark, progress::markOf(entry), c.ink);
        drawText(painter, cell.date, Qt::AlignHCenter | Qt::AlignTop, cellDate(lastDay(entry), printedOn),
                 dateFont);
    }

    // The legend, two by two: each mark and what it means.
    const QFont legendFont = textFont(3.4, mm);
    const std::array marks{progress::Mark::Watched, progress::Mark::Traced, progress::Mark::Written,
                           progress::Mark::WrittenWithEndings};
    const double itemWidth = l.legend.width() / 2;
    const double itemHeight = l.legend.height() / 2;
    const double symbolHeight = 3.2 * mm;
    // 10.2 mm, room for three stars. paintMark() needs 3 x 3.2 + 2 x 0.256 = 10.11 mm, so the
    // stars keep their full height, and the words start at the same distance in each item.
    const double symbolWidth = 3 * symbolHeight + 2 * 0.3 * mm;
    for (std::size_t i = 0; i < marks.size(); ++i) {
        const QRectF item(l.legend.left() + static_cast<double>(i % 2) * itemWidth,
                          l.legend.top() + static_cast<double>(i / 2) * itemHeight, itemWidth, itemHeight);
        paintMark(painter,
                  QRectF(item.left(), item.center().y() - symbolHeight / 2, symbolWidth, symbolHeight),
                  marks[i], c.ink, true);
        drawText(painter, item.adjusted(symbolWidth + 2 * mm, 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter,
                 markWords(marks[i]), legendFont);
    }
    drawText(painter, l.footer, Qt::AlignLeft | Qt::AlignBottom,
             QStringLiteral("Kanatrace50H（かなたどり）　できた ひょう"), textFont(2.6, mm));
    painter.restore();
}

void writeRecordPage(QPagedPaintDevice& device, const progress::Record& record, const QDate& printedOn,
                     const CharacterArt& art) {
    QPageLayout pageLayout = device.pageLayout();
    pageLayout.setOrientation(QPageLayout::Portrait);
    pageLayout.setMode(QPageLayout::FullPageMode);
    // Set before begin(), so that the page is already upright when painting starts. In full page
    // mode the origin is the corner of the paper, which the rectangle from (0, 0) below relies on.
    device.setPageLayout(pageLayout);
    QPainter painter;
    if (!painter.begin(&device))
        throw std::runtime_error("いんさつを はじめられませんでした");
    const int dpi = device.logicalDpiX();
    const QRectF paper = device.pageLayout().fullRectPixels(dpi);
    // dpi / 25.4 is device units per millimetre, about 11.8 at 300 dpi.
    paintRecordPage(painter, layoutRecordPage(QRectF(QPointF(0, 0), paper.size()), dpi / 25.4), record,
                    printedOn, art);
}

} // namespace sheets
