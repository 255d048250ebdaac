#pragma once
// The panel's context menu, and the same entries as window-wide shortcuts.
//
// Each entry is a caption, its shortcuts (the first is named in the entry's tooltip, never in the caption a
// child reads), what it does, and when it can act. An entry that cannot act is disabled, in the menu and as a
// shortcut (a touch on it closes the menu); refresh() asks every entry again, and runs whenever the menu
// opens and after every entry has acted. A feature adds its entry with one addEntry() call:
//
//   menu.addEntry("sheetAction", QStringLiteral("れんしゅうシート"), {QKeySequence::Print},
//                 [this] { printSheet(); }, [] { return true; });
//
// The shortcuts live on the window (Qt::WindowShortcut), so they work whichever control has the focus;
// they must not take keys the window's controls use themselves (see the README's Controls table).
// Errors thrown by an entry go to the error box, as those of any handler.

#include <functional>

#include <QKeySequence>
#include <QList>
#include <QObject>
#include <QString>

class QAction;
class QMenu;
class QWidget;

class PanelMenu : public QObject {
    Q_OBJECT

public:
    // window: where the shortcuts live and the menu's owner; panel: where the Menu key opens the menu.
    PanelMenu(QWidget& window, QWidget& panel);
    ~PanelMenu() override;

    // Adds an entry at the end of the menu and returns its action (named objectName, for tests and tools).
    QAction* addEntry(const QString& objectName, const QString& caption, const QList<QKeySequence>& shortcuts,
                      std::function<void()> act, std::function<bool()> canAct);
    void addSeparator();

    // Enables exactly the entries that can act now.
    void refresh();
    // Opens the menu at globalPos (screen coordinates) and returns at once.
    void popup(const QPoint& globalPos);
    // Opens it at the panel's middle, as the Menu key does.
    void popupAtPanel();
    QMenu& menu() { return *m_menu; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QWidget& m_window;
    QWidget& m_panel;
    QMenu* m_menu; // owned by the window
    QList<std::pair<QAction*, std::function<bool()>>> m_entries;
};
