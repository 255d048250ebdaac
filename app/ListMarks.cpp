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

QRectF markArea(const QRect& cell, int kanaWidth) {
    const double kanaLeft = cell.center().x() + 0.5 - kanaWidth / 2.0;
    const double left = cell.left() + 2;
    const double right = std::max(left, kanaLeft - 2);
    const double height = std::min<double>(cell.height() - 2, 17);
    return QRectF(left, cell.top() + (cell.height() - height) / 2, right - left, height);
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
        const int kanaWidth =
            QFontMetrics(list.font())
                .horizontalAdvance(
                    QChar(catalogue::entryAt(std::clamp(row, 0, catalogue::RSMaxNum - 1)).character));
        sheets::paintCompactMark(painter, markArea(cell, kanaWidth), mark, kMarkColour);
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
