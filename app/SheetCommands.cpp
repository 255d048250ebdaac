/*
 * Connects the menu's sheet entries to printing. Each entry has its scope fixed when it is made,
 * but asks `selected` for the position only when it is triggered; sheetPositions turns the two
 * into the list handed to `print`.
 */
#include "app/SheetCommands.h"

#include <QAction>
#include <QKeySequence>

#include "app/PanelMenu.h"
#include "sheets/KanaRows.h"

namespace app {

std::vector<int> sheetPositions(SheetScope scope, int selected) {
    // Tested before the scope, so even All gives nothing without a selection.
    if (selected < 0)
        return {};
    switch (scope) {
    case SheetScope::Character:
        return {selected};
    case SheetScope::Row:
        return sheets::rowOf(selected);
    case SheetScope::All:
        return sheets::allPositions();
    }
    return {};
}

QList<QAction*> addSheetEntries(PanelMenu& menu, std::function<int()> selected,
                                std::function<void(const std::vector<int>&)> print) {
    // Captured by value: the menu runs these after this function has returned and its parameters
    // are gone.
    auto command = [=](SheetScope scope) { return [=] { print(sheetPositions(scope, selected())); }; };
    auto canAct = [=] { return selected() >= 0; };
    menu.addSeparator();
    // A braced list is evaluated left to right, so menu order and returned order agree.
    return {
        menu.addEntry(QStringLiteral("sheetAction"), QStringLiteral("れんしゅうシート"),
                      {QKeySequence(Qt::CTRL | Qt::Key_P)}, command(SheetScope::Character), canAct),
        menu.addEntry(QStringLiteral("sheetRowAction"),
                      QStringLiteral("れんしゅうシート（この ぎょう ぜんぶ）"),
                      {QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_P)}, command(SheetScope::Row), canAct),
        menu.addEntry(QStringLiteral("sheetAllAction"), QStringLiteral("れんしゅうシート（81もじ ぜんぶ）"),
                      {QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_P)}, command(SheetScope::All), canAct),
    };
}

} // namespace app
