#include "app/PanelMenu.h"

#include <QAction>
#include <QMenu>
#include <QWidget>

#include "app/ErrorDialog.h"

PanelMenu::PanelMenu(QWidget& window, QWidget& panel)
    : QObject(&window), m_window(window), m_panel(panel), m_menu(new QMenu(&window)) {
    m_menu->setObjectName(QStringLiteral("panelMenu"));
    connect(m_menu, &QMenu::aboutToShow, this, &PanelMenu::refresh);
    // The keyboard's way to the menu: the Menu key, and Shift+F10 where there is none.
    auto* open = new QAction(&window);
    open->setObjectName(QStringLiteral("panelMenuAction"));
    open->setShortcuts({QKeySequence(Qt::Key_Menu), QKeySequence(Qt::SHIFT | Qt::Key_F10)});
    open->setShortcutContext(Qt::WindowShortcut);
    connect(open, &QAction::triggered, this, &PanelMenu::popupAtPanel);
    window.addAction(open);
}

PanelMenu::~PanelMenu() = default;

QAction* PanelMenu::addEntry(const QString& objectName, const QString& caption,
                             const QList<QKeySequence>& shortcuts, std::function<void()> act,
                             std::function<bool()> canAct) {
    auto* action = new QAction(caption, &m_window);
    action->setObjectName(objectName);
    action->setShortcuts(shortcuts);
    action->setShortcutContext(Qt::WindowShortcut);
    action->setShortcutVisibleInContextMenu(true);
    connect(action, &QAction::triggered, this, [this, act = std::move(act), canAct] {
        // A shortcut may come in between a change of state and the next refresh: ask once more.
        if (canAct())
            app::runHandler(act);
        refresh();
    });
    m_window.addAction(action);
    m_menu->addAction(action);
    m_entries.append({action, std::move(canAct)});
    action->setEnabled(m_entries.last().second());
    return action;
}

void PanelMenu::addSeparator() {
    m_menu->addSeparator();
}

void PanelMenu::refresh() {
    for (const auto& [action, canAct] : m_entries)
        action->setEnabled(canAct());
}

void PanelMenu::popup(const QPoint& globalPos) {
    refresh();
    m_menu->popup(globalPos);
}

void PanelMenu::popupAtPanel() {
    popup(m_panel.mapToGlobal(m_panel.rect().center()));
}
