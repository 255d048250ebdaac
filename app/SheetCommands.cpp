#include "app/SheetCommands.h"

#include <QAction>
#include <QWidget>

#include "sheets/KanaRows.h"

namespace app {

std::vector<int> sheetPositions(SheetScope scope, int selected) {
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

std::vector<MenuEntry> sheetEntries(std::function<int()> selected,
                                    std::function<void(const std::vector<int>&)> print) {
    auto command = [=](SheetScope scope) { return [=] { print(sheetPositions(scope, selected())); }; };
    auto canAct = [=] { return selected() >= 0; };
    return {
        {QStringLiteral("sheetAction"),
         QStringLiteral("れんしゅうシート"),
         {QKeySequence(Qt::CTRL | Qt::Key_P)},
         command(SheetScope::Character),
         canAct},
        {QStringLiteral("sheetRowAction"),
         QStringLiteral("れんしゅうシート（この ぎょう ぜんぶ）"),
         {},
         command(SheetScope::Row),
         canAct},
        {QStringLiteral("sheetAllAction"),
         QStringLiteral("れんしゅうシート（81もじ ぜんぶ）"),
         {},
         command(SheetScope::All),
         canAct},
    };
}

QList<QAction*> addAsPanelActions(QWidget& window, QWidget& panel, const std::vector<MenuEntry>& entries) {
    QList<QAction*> actions;
    for (const MenuEntry& entry : entries) {
        auto* action = new QAction(entry.caption, &window);
        action->setObjectName(entry.objectName);
        action->setShortcuts(entry.shortcuts);
        action->setShortcutContext(Qt::WindowShortcut);
        QObject::connect(action, &QAction::triggered, action, [entry] {
            if (entry.canAct())
                entry.act();
        });
        window.addAction(action);
        panel.addAction(action);
        actions.append(action);
    }
    panel.setContextMenuPolicy(Qt::ActionsContextMenu);
    return actions;
}

} // namespace app
