#pragma once
// The writing level (かいてみる): the child writes the selected character from memory in the panel
// (WritingView), entered from the panel's menu ("かいてみる", Ctrl+E) or the idle panel's かく target when no
// clip plays, and left with Escape, the menu, the play button (whose own handler then plays as usual), or by
// entering tracing. Selecting another character starts again on it. A menu setting
// ("とめ・はね・はらい も みる", on by default) turns the ending check off for the youngest. Nothing is
// saved; the view's characterFinished() is there for the progress record. UI thread only.

#include <QObject>

#include "app/PanelLevel.h"

class PanelMenu;
class Practice;
class QAbstractButton;
class QAction;
class QListWidget;
class QWidget;
class WritingView;

namespace playback {
class MediaPlayer;
}

class Writing : public QObject {
    Q_OBJECT

public:
    // The board is made a child of `panel`, hidden until writing begins.
    Writing(PanelMenu& menu, QWidget& panel, QListWidget& list, playback::MediaPlayer& player,
            QAbstractButton& playButton, Practice& tracing);

    bool active() const { return m_level.active(); }
    bool canEnter() const { return m_level.canEnter(); }
    WritingView& view() { return *m_view; }
    QAction& endingSetting() { return *m_endingSetting; }

    // Starts writing on the selected character (again, if it is on). Does nothing while a clip plays or when
    // nothing is selected.
    void enter() { m_level.enter(); }
    void leave() { m_level.leave(); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    Practice& m_tracing;
    WritingView* m_view; // owned by the panel
    PanelLevel m_level;
    QAction* m_endingSetting = nullptr;
};
