#pragma once
// The learner's controls over the window's player: touching the picture, and the panel menu's entries for
// the pace of a play (pause, stroke by stroke, slower, again), with their shortcuts.
//
// A click on the panel pauses a play or resumes it; when nothing plays it does what the play button does,
// by calling the button's own handler (so the temporary files still alternate and the button stays
// disabled until the play's notification). The step entries (◀ もどる, すすむ ▶) jump between the stroke
// starts and pause there, and past the last one to the finished character, never ending the play.
// "もういちど" starts the play again from its beginning while it is pending, and otherwise presses the play
// button too, once something has been played.
// The speed is the player's: it lasts for the run and applies to every play; nothing is saved.

#include <functional>

#include <QObject>

class PanelMenu;

namespace playback {
class MediaPlayer;
}

class LearnerControls : public QObject {
    Q_OBJECT

public:
    // playButton: the play button's handler; canPressPlay: whether pressing the button would play now.
    // hasPlayed: whether a play has been asked for in this run (what "again" repeats).
    LearnerControls(PanelMenu& menu, playback::MediaPlayer& player, std::function<void()> playButton,
                    std::function<bool()> canPressPlay, std::function<bool()> hasPlayed);

    // What a click on the panel does.
    void panelClicked();

    // The speeds "ゆっくり" steps through, from normal to the slowest.
    static constexpr double kSpeeds[] = {1.0, 0.75, 0.5};
    // Positions this close count as the same stroke start (seconds).
    static constexpr double kSameStart = 0.001;
    // A clip time past any clip's end: seeking there shows the finished character (seek clamps it).
    static constexpr double kPastTheEnd = 3600.0;

private:
    bool playing() const;
    bool hasStrokes() const;
    void togglePause();
    void stepOn();
    void stepBack();
    void playAgain();
    void slower();

    PanelMenu& m_menu;
    playback::MediaPlayer& m_player;
    std::function<void()> m_playButton;
    std::function<bool()> m_canPressPlay;
    std::function<bool()> m_hasPlayed;
};
