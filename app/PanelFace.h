#pragma once
// What the picture panel shows, kept in step with the selection, the player and practice:
// - while a clip's play is pending: the clip, with the pause sign and the play target while paused;
// - while practising: the practice board;
// - otherwise the idle panel (the character card and its targets) whenever the picture left in the panel
//   is not the selected character's: at start, after another selection, after practice on another one. A
//   finished clip's last picture stays until then.
// The tortoise shows whenever the speed is slower than normal, outside practice.
//
// Selecting another character while a clip is paused ends that play as a stop does: the player's stop
// brings the play's one notification (Aborted), whose handler enables the play button again; the new
// character is shown. While a clip runs, a selection changes nothing until the next press.
//
// It also describes the panel to screen readers ("あ の ひつじゅん、2 かくめ", "なぞる: 1 かくめ").
// UI thread only; made by the window after the player, the list and practice, which it must not outlive.

#include <functional>
#include <vector>

#include <QObject>
#include <QString>
#include <QTimer>

class HiraListBox;
class IdlePanel;
class PanelSigns;
class PicturePanel;
class Practice;
class QWidget;

namespace playback {
class MediaPlayer;
}

class PanelFace : public QObject {
    Q_OBJECT

public:
    PanelFace(PicturePanel& panel, HiraListBox& list, playback::MediaPlayer& player, Practice& practice);

    IdlePanel& idle() { return *m_idle; }
    PanelSigns& signs() { return *m_signs; }
    // The list position whose clip picture the panel holds (-1: none yet).
    int shownRow() const { return m_shownRow; }
    // The panel as a screen reader reads it.
    QString description() const;

    // Another practice board over the panel (writing): while it shows, the panel is practising as with
    // tracing's, and `describe` says what a screen reader reads.
    void addBoard(QWidget& board, std::function<QString()> describe);

    // Brings the panel in line with the state now (a new selection does so at the next turn of the event
    // loop).
    void update();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void selectionChanged();
    void playerChanged();
    int currentStroke() const; // 1-based, of the clip at the player's position
    bool practising() const;

    HiraListBox& m_list;
    playback::MediaPlayer& m_player;
    Practice& m_practice;
    IdlePanel* m_idle;
    PanelSigns* m_signs;
    int m_shownRow = -1;
    bool m_wasPlaying = false;
    QTimer m_deferredUpdate;
    std::vector<std::pair<QWidget*, std::function<QString()>>> m_boards;
};
