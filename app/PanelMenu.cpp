#include "app/PanelMenu.h"

#include <QAction>
#include <QMenu>
#include <QMouseEvent>
#include <QWidget>

#include "app/ErrorDialog.h"

PanelMenu::PanelMenu(QWidget& window, QWidget& panel)
    : QObject(&window), m_window(window), m_panel(panel), m_menu(new QMenu(&window)) {
    m_menu->setObjectName(QStringLiteral("panelMenu"));
    m_menu->setToolTipsVisible(true);
    m_menu->installEventFilter(this);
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
    // The keys are for grown-ups: in the tooltip, not in the caption a child reads.
    action->setShortcutVisibleInContextMenu(false);
    if (!shortcuts.isEmpty())
        action->setToolTip(caption + u"（"_qs + shortcuts.front().toString(QKeySequence::NativeText) +
                           u"）"_qs);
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

bool PanelMenu::eventFilter(QObject* watched, QEvent* event) {
    // A touch on a grey entry (or a separator) closes the menu, as one on an entry that acts does; a
    // child would otherwise be left with a menu that does not go away.
    if (watched == m_menu && event->type() == QEvent::MouseButtonRelease) {
        const auto* release = static_cast<QMouseEvent*>(event);
        const QPoint at = release->position().toPoint();
        const QAction* action = m_menu->actionAt(at);
        if (m_menu->rect().contains(at) && (!action || !action->isEnabled() || action->isSeparator()))
            m_menu->close();
    }
    return QObject::eventFilter(watched, event);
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
