#pragma once
// What the two practice levels (なぞってみる, かいてみる) share about being on the panel: entered on the
// selected character when no clip plays, started again on another selection, and left when a clip starts
// (the play button's own handler plays first; any other play steps the level aside too, so a clip never plays
// unseen). Leaving hides the level's board, so the panel shows what it showed before. UI thread only.

#include <functional>

#include <QObject>

class PanelMenu;
class QAbstractButton;
class QListWidget;
class QWidget;

namespace playback {
class MediaPlayer;
}
namespace strokes {
class Character;
}

class PanelLevel : public QObject {
    Q_OBJECT

public:
    using Start = std::function<void(const strokes::Character&)>;

    // `board`: the level's view on the panel (kept hidden until entered); `start` begins a round on a
    // character; `beforeEnter` (may be empty) runs first on every entry.
    PanelLevel(PanelMenu& menu, QListWidget& list, playback::MediaPlayer& player, QAbstractButton& playButton,
               QWidget& board, Start start, std::function<void()> beforeEnter = {});

    bool active() const;
    bool canEnter() const;
    // Starts the level on the selected character (again, if it is on). Does nothing while a clip plays or
    // when nothing is selected.
    void enter();
    void leave();

private:
    void startOnSelection();

    PanelMenu& m_menu;
    QListWidget& m_list;
    playback::MediaPlayer& m_player;
    QWidget& m_board;
    Start m_start;
    std::function<void()> m_beforeEnter;
};
