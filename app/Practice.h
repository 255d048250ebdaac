#pragma once
// The practice mode: the child traces the selected character in the panel (PracticeView), entered from the
// panel's menu ("なぞってみる", Ctrl+T) when no clip plays, and left with Escape, the menu, or the play
// button, whose own handler then plays as usual. Selecting another character starts again on it. Leaving
// hides the board, so the panel shows what it showed before. (Progress records the finished rounds.)

#include <QObject>

#include "app/PanelLevel.h"

class PanelMenu;
class PracticeView;
class QAbstractButton;
class QListWidget;
class QWidget;

namespace playback {
class MediaPlayer;
}

class Practice : public QObject {
    Q_OBJECT

public:
    // The board is made a child of `panel`, hidden until practice begins.
    Practice(PanelMenu& menu, QWidget& panel, QListWidget& list, playback::MediaPlayer& player,
             QAbstractButton& playButton);

    bool active() const { return m_level.active(); }
    PracticeView& view() { return *m_view; }
    const PracticeView& view() const { return *m_view; }

    // Starts practice on the selected character (again, if it is on). Does nothing while a clip plays or
    // when nothing is selected.
    void enter() { m_level.enter(); }
    void leave() { m_level.leave(); }

private:
    PracticeView* m_view; // owned by the panel
    PanelLevel m_level;
};
