#include "app/HiraListBox.h"

#include <algorithm>

#include <QPainter>
#include <QResizeEvent>
#include <QStyledItemDelegate>

namespace {

// Every item occupies exactly one cell of the grid, whatever the font's line height.
class CellDelegate : public QStyledItemDelegate {
public:
    explicit CellDelegate(HiraListBox* list) : QStyledItemDelegate(list), m_list(list) {}
    QSize sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const override {
        return m_list->gridSize();
    }

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override {
        QStyledItemDelegate::paint(painter, option, index);
        if (const auto& decoration = m_list->cellDecoration()) {
            painter->save();
            decoration(*painter, option.rect, index.row());
            painter->restore();
        }
    }

private:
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
