#include "app/HiraListBox.h"

#include <algorithm>

#include <QFontInfo>
#include <QPainter>
#include <QResizeEvent>
#include <QStyledItemDelegate>

#include "strokes/Renderer.h"
#include "strokes/StrokeLibrary.h"

namespace {

const QColor kFocusRing(0x10, 0x24, 0x58); // dark on the list's green and on the selection's blue

// Every item occupies exactly one cell of the grid, whatever the font's line height, and is drawn in its
// middle: the labels' leading spaces would put the kana at the cell's right edge, away from where a click
// selects it.
class CellDelegate : public QStyledItemDelegate {
public:
    explicit CellDelegate(HiraListBox* list) : QStyledItemDelegate(list), m_list(list) {}

    QSize sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const override {
        return m_list->gridSize();
    }

    // A digit is drawn in the form its clip teaches (the stroke library's outline), not the font's, in the
    // place and size of the font's glyph.
    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override {
        QStyleOptionViewItem cell = option;
        initStyleOption(&cell, index);
        const QString text = HiraListBox::shownText(cell.text);
        cell.text.clear();
        cell.state &= ~QStyle::State_HasFocus; // our own ring below, which a child can see
        const QStyle* style = m_list->style();
        style->drawControl(QStyle::CE_ItemViewItem, &cell, painter, m_list);

        painter->save();
        const bool selected = option.state.testFlag(QStyle::State_Selected);
        const QPalette::ColorGroup group = !option.state.testFlag(QStyle::State_Enabled) ? QPalette::Disabled
                                           : option.state.testFlag(QStyle::State_Active) ? QPalette::Active
                                                                                         : QPalette::Inactive;
        const QColor ink = option.palette.color(group, selected ? QPalette::HighlightedText : QPalette::Text);
        if (const strokes::Character* digit = taughtDigit(text)) {
            const double em = QFontInfo(option.font).pixelSize();
            const QPointF middle = QRectF(option.rect).center();
            strokes::drawTaughtForm(*painter, QRectF(middle.x() - em / 2, middle.y() - em / 2, em, em),
                                    *digit, ink);
        } else {
            painter->setPen(ink);
            painter->setFont(option.font);
            painter->drawText(option.rect, Qt::AlignCenter, text);
        }
        if (m_list->hasFocus() && index == m_list->currentIndex()) {
            painter->setRenderHint(QPainter::Antialiasing);
            painter->setBrush(Qt::NoBrush);
            painter->setPen(QPen(kFocusRing, 2));
            painter->drawRoundedRect(QRectF(option.rect).adjusted(1, 1, -1, -1), 3, 3);
            painter->setPen(QPen(Qt::white, 1));
            painter->drawRoundedRect(QRectF(option.rect).adjusted(2.5, 2.5, -2.5, -2.5), 2, 2);
        }
        painter->restore();
        if (const auto& decoration = m_list->cellDecoration()) {
            painter->save();
            decoration(*painter, option.rect, index.row());
            painter->restore();
        }
    }

private:
    // The stroke library's digit when the label is one of ０–９ (with any spaces around it).
    static const strokes::Character* taughtDigit(const QString& label) {
        const QString shown = label.trimmed();
        if (shown.size() != 1 || shown[0] < QChar(u'０') || shown[0] > QChar(u'９'))
            return nullptr;
        return strokes::StrokeLibrary::builtIn().find(shown[0].unicode());
    }

    HiraListBox* m_list;
};

} // namespace

HiraListBox::HiraListBox(QWidget* parent) : QListWidget(parent) {
    setFlow(QListView::TopToBottom);
    setWrapping(true);
    setResizeMode(QListView::Adjust);
    setUniformItemSizes(true);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setTextElideMode(Qt::ElideNone);
    setItemDelegate(new CellDelegate(this));
    updateGrid();
}

QString HiraListBox::shownText(const QString& label) {
    return label.trimmed(); // QChar::isSpace covers the ideographic space
}

void HiraListBox::setCellDecoration(CellDecoration decoration) {
    m_decoration = std::move(decoration);
    viewport()->update();
}

void HiraListBox::setColumns(int columns) {
    m_columns = std::max(1, columns);
    updateGrid();
}

void HiraListBox::setItemHeight(int height) {
    m_itemHeight = std::max(1, height);
    updateGrid();
}

int HiraListBox::columnWidth() const {
    return std::max(1, viewport()->width() / m_columns);
}

int HiraListBox::rowsPerColumn() const {
    return std::max(1, viewport()->height() / m_itemHeight);
}

void HiraListBox::resizeEvent(QResizeEvent* event) {
    QListWidget::resizeEvent(event);
    updateGrid();
}

void HiraListBox::focusInEvent(QFocusEvent* event) {
    QListWidget::focusInEvent(event);
    viewport()->update(); // the ring comes with the focus...
}

void HiraListBox::focusOutEvent(QFocusEvent* event) {
    QListWidget::focusOutEvent(event);
    viewport()->update(); // ...and goes with it
}

void HiraListBox::updateGrid() {
    setGridSize(QSize(columnWidth(), m_itemHeight));
}

QModelIndex HiraListBox::moveCursor(CursorAction action, Qt::KeyboardModifiers modifiers) {
    const int last = count() - 1;
    if (last < 0)
        return {};
    const int current = currentRow() < 0 ? 0 : currentRow();
    const int rows = rowsPerColumn();
    int target = current;
    switch (action) {
    case MoveUp:
    case MovePrevious:
        target = current - 1;
        break;
    case MoveDown:
    case MoveNext:
        target = current + 1;
        break;
    case MoveLeft:
        target = current - rows;
        break;
    case MoveRight:
        target = current + rows;
        break;
    case MoveHome:
        target = 0;
        break;
    case MoveEnd:
        target = last;
        break;
    case MovePageUp:
        target = current - rows * std::max(1, m_columns - 1);
        break;
    case MovePageDown:
        target = current + rows * std::max(1, m_columns - 1);
        break;
    default:
        return QListWidget::moveCursor(action, modifiers);
    }
    // A step past either end stays on the nearest item, as the keyboard of a list box does.
    return model()->index(std::clamp(target, 0, last), 0, rootIndex());
}

QItemSelectionModel::SelectionFlags HiraListBox::selectionCommand(const QModelIndex& index,
                                                                  const QEvent* event) const {
    const auto command = QListWidget::selectionCommand(index, event);
    // Ctrl+click on the selected item or a click into empty space would leave the list with no selection.
    if (!index.isValid() || command.testAnyFlags(QItemSelectionModel::Deselect | QItemSelectionModel::Toggle))
        return QItemSelectionModel::NoUpdate;
    return command;
}
