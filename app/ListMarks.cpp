#include "app/ListMarks.h"

#include <algorithm>

#include <QFontMetrics>
#include <QPainter>

#include "app/HiraListBox.h"
#include "catalogue/Catalogue.h"
#include "sheets/MarkArt.h"

namespace app {

namespace {

// The clips' pen colour: warm on the list's green and on its selection's blue alike.
const QColor kMarkColour(0xE0, 0x6A, 0x10);

} // namespace

QRectF markArea(const QRect& cell, double kanaLeft) {
    // Close to its own kana: the previous column's kana is nearer to the cell's left edge.
    const double right = std::clamp(kanaLeft - 2, static_cast<double>(cell.left()), cell.right() + 1.0);
    const double left = std::max<double>(cell.left() + 1, right - 20);
    const double height = cell.height();
    return QRectF(left, cell.top() + (cell.height() - height) / 2, std::max(0.0, right - left), height);
}

double kanaLeft(const HiraListBox& list, const QRect& cell, const QString& label) {
    // The list draws the label without its spaces, centred in the cell.
    const double width = QFontMetricsF(list.font()).horizontalAdvance(HiraListBox::shownText(label));
    return cell.left() + (cell.width() - width) / 2;
}

QString markToolTip(const progress::CharacterRecord& record) {
    const progress::Mark mark = progress::markOf(record);
    if (mark == progress::Mark::None)
        return QStringLiteral("まだ");
    const std::int64_t times = mark == progress::Mark::Watched  ? record.watched.count
                               : mark == progress::Mark::Traced ? record.traced.count
                                                                : record.written.count;
    return sheets::markWords(mark) + QStringLiteral("（%1かい）").arg(times);
}

void installMarks(HiraListBox& list) {
    list.setCellDecoration([&list](QPainter& painter, const QRect& cell, int row) {
        const QListWidgetItem* item = list.item(row);
        if (!item)
            return;
        const auto mark = static_cast<progress::Mark>(item->data(kMarkRole).toInt());
        sheets::paintCompactMark(painter, markArea(cell, kanaLeft(list, cell, item->text())), mark,
                                 kMarkColour);
    });
}

void showMarks(HiraListBox& list, const progress::Record& record) {
    const int rows = std::min(list.count(), catalogue::RSMaxNum);
    for (int row = 0; row < rows; ++row) {
        QListWidgetItem* item = list.item(row);
        const progress::CharacterRecord& entry = record.at(row);
        const int mark = static_cast<int>(progress::markOf(entry));
        // setData repaints the item even when nothing changed: only what differs is set.
        if (item->data(kMarkRole).toInt() != mark)
            item->setData(kMarkRole, mark);
        const QString tip = markToolTip(entry);
        if (item->toolTip() != tip)
            item->setToolTip(tip);
    }
}

} // namespace app
