#pragma once
// The practice-sheet commands of the panel's menu: a sheet for the selected character ("れんしゅうシート",
// Ctrl+P), for every character of its row of the kana table, and for all 81.
//
// Each command is a menu entry (caption, shortcuts, what it does, when it can act) in the shape the panel's
// menu takes entries; addAsPanelActions() puts them on the panel as its context menu and on the window as
// shortcuts, for a window that has no panel menu of its own yet.

#include <functional>
#include <vector>

#include <QKeySequence>
#include <QList>
#include <QString>

class QAction;
class QWidget;

namespace app {

struct MenuEntry {
    QString objectName;
    QString caption;
    QList<QKeySequence> shortcuts;
    std::function<void()> act;
    std::function<bool()> canAct;
};

enum class SheetScope { Character, Row, All };

// The list positions a sheet command prints, in page order, for the selected list position (-1: none).
// Nothing when nothing is selected.
std::vector<int> sheetPositions(SheetScope scope, int selected);

// The three entries. `selected` gives the list's selected position (-1: none); `print` is handed the
// positions to print, one page each. They can act while an entry is selected.
std::vector<MenuEntry> sheetEntries(std::function<int()> selected,
                                    std::function<void(const std::vector<int>&)> print);

// Adds `entries` to `panel` as its context menu (right click) and to `window` as window-wide shortcuts.
// An entry whose canAct() says no does nothing when chosen. The actions belong to `window`.
QList<QAction*> addAsPanelActions(QWidget& window, QWidget& panel, const std::vector<MenuEntry>& entries);

} // namespace app
