#pragma once
// A multi-column list box: items run down a column and go on in the next column to the right.
//
// Each column is one `columns`-th of the viewport's width (fraction dropped, at least one pixel); each
// row is `itemHeight` pixels. Up and Down step one item, Left and Right one column. The selection is
// single and, once made, cannot be emptied by clicks or keys.
//
// Each item fills its whole cell, for the pointer as for the eye: its text is drawn centred in the cell
// without the label's leading spaces (the item's text stays as it was given), and a click anywhere in the
// cell selects it. The current item shows a focus ring while the list has the keyboard focus. Features
// draw on top of a cell through setCellDecoration() (UI thread, during the list's paint).

#include <functional>

#include <QListWidget>

class QPainter;

class HiraListBox : public QListWidget {
    Q_OBJECT
    Q_PROPERTY(int columns READ columns WRITE setColumns)
    Q_PROPERTY(int itemHeight READ itemHeight WRITE setItemHeight)

public:
    // Draws over the cell of the item at `row` after its text, e.g. a small mark in a corner.
    using CellDecoration = std::function<void(QPainter& painter, const QRect& cell, int row)>;

    explicit HiraListBox(QWidget* parent = nullptr);

    int columns() const { return m_columns; }
    void setColumns(int columns);
    int itemHeight() const { return m_itemHeight; }
    void setItemHeight(int height);

    // Width of one column for the current viewport.
    int columnWidth() const;
    // Rows that fit in one column for the current viewport (at least one).
    int rowsPerColumn() const;

    // The text an item shows: its label without leading or trailing spaces.
    static QString shownText(const QString& label);

    void setCellDecoration(CellDecoration decoration);
    const CellDecoration& cellDecoration() const { return m_decoration; }

protected:
    void resizeEvent(QResizeEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    QModelIndex moveCursor(CursorAction action, Qt::KeyboardModifiers modifiers) override;
    QItemSelectionModel::SelectionFlags selectionCommand(const QModelIndex& index,
                                                         const QEvent* event = nullptr) const override;

private:
    void updateGrid();

    int m_columns = 1;
    int m_itemHeight = 16;
    CellDecoration m_decoration;
};
