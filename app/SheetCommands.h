#pragma once
// The practice-sheet entries of the panel's menu: a sheet for the selected character ("れんしゅうシート",
// Ctrl+P), one for every character of its row of the kana table (Ctrl+Shift+P), and one for all 81
// (Ctrl+Alt+P).

#include <functional>
#include <vector>

#include <QList>

class PanelMenu;
class QAction;

namespace app {

enum class SheetScope { Character, Row, All };

// The list positions a sheet entry prints, in page order, for the selected list position (-1: none).
// Nothing when nothing is selected.
std::vector<int> sheetPositions(SheetScope scope, int selected);

// Adds the three entries, after a separator, to `menu`. `selected` gives the list's selected position
// (-1: none); `print` is handed the positions to print, one page each. The entries can act while an entry
// of the list is selected. Returns their actions: the selection's, the row's, all 81.
QList<QAction*> addSheetEntries(PanelMenu& menu, std::function<int()> selected,
                                std::function<void(const std::vector<int>&)> print);

} // namespace app
