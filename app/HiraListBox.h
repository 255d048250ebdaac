#pragma once
// A multi-column list box: items run down a column and go on in the next column to the right.
//
// Each column is one `columns`-th of the viewport's width (fraction dropped, at least one pixel); each
// row is `itemHeight` pixels. Up and Down step one item, Left and Right one column. The selection is
// single and, once made, cannot be emptied by clicks or keys.

#include <QListWidget>

class HiraListBox : public QListWidget {
    Q_OBJECT
    Q_PROPERTY(int columns READ columns WRITE setColumns)
    Q_PROPERTY(int itemHeight READ itemHeight WRITE setItemHeight)

public:
    explicit HiraListBox(QWidget* parent = nullptr);

    int columns() const { return m_columns; }
    void setColumns(int columns);
    int itemHeight() const { return m_itemHeight; }
    void setItemHeight(int height);

    // Width of one column for the current viewport.
    int columnWidth() const;
    // Rows that fit in one column for the current viewport (at least one).
    int rowsPerColumn() const;

protected:
    void resizeEvent(QResizeEvent* event) override;
    QModelIndex moveCursor(CursorAction action, Qt::KeyboardModifiers modifiers) override;
    QItemSelectionModel::SelectionFlags selectionCommand(const QModelIndex& index,
                                                         const QEvent* event = nullptr) const override;

private:
    void updateGrid();

    int m_columns = 1;
    int m_itemHeight = 16;
};
