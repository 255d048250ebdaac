#include "app/HiraListBox.h"

#include <algorithm>

#include <QFontInfo>
#include <QFontMetricsF>
#include <QPainter>
#include <QResizeEvent>
#include <QStyledItemDelegate>

#include "strokes/Renderer.h"
#include "strokes/StrokeLibrary.h"

namespace {

// Every item occupies exactly one cell of the grid, whatever the font's line height.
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
        const strokes::Character* digit = taughtDigit(cell.text);
        if (!digit) {
            QStyledItemDelegate::paint(painter, option, index);
            return;
        }
        const QString label = cell.text;
        cell.text.clear();
        const QStyle* style = m_list->style();
        style->drawControl(QStyle::CE_ItemViewItem, &cell, painter, m_list);
        cell.text = label;
        const QRectF text = style->subElementRect(QStyle::SE_ItemViewItemText, &cell, m_list);
        const QFontMetricsF metrics(option.font);
        const double em = QFontInfo(option.font).pixelSize();
        const qsizetype at = label.lastIndexOf(QChar(digit->character()));
        const double middle = text.left() + metrics.horizontalAdvance(label.left(at)) +
                              metrics.horizontalAdvance(QChar(digit->character())) / 2;
        const bool selected = option.state.testFlag(QStyle::State_Selected);
        const QPalette::ColorGroup group = !option.state.testFlag(QStyle::State_Enabled) ? QPalette::Disabled
                                           : option.state.testFlag(QStyle::State_Active) ? QPalette::Active
                                                                                         : QPalette::Inactive;
        strokes::drawTaughtForm(
            *painter, QRectF(middle - em / 2, text.center().y() - em / 2, em, em), *digit,
            option.palette.color(group, selected ? QPalette::HighlightedText : QPalette::Text));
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
