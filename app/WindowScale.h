#pragma once
// "おおきく": the whole window drawn bigger for a tablet, 2 times where the screen has room for it, else 1.5
// times; F11 and the panel menu's entry switch it on and off, and it lasts for the run (nothing is saved).
// At 1 the window is exactly its form: every control's place and size, the fonts, the list's rows.
//
// Everything is scaled as it is: the controls' geometry and fonts from the form's, the list's item height,
// the practice board, and the clip's picture, which the play button's handler puts at half the clip's size
// and which is then put again at that size times the factor (so at 2 the clip plays at its own size). The
// idle panel and the signs follow the panel's size by themselves. UI thread only; made by the window after
// its form, the list and practice, and owned by it.

#include <functional>
#include <vector>

#include <QList>
#include <QObject>
#include <QRect>
#include <QSize>
#include <QString>

class HiraListBox;
class PanelMenu;
class PracticeView;
class QAction;
class QWidget;

namespace playback {
class MediaPlayer;
}

class WindowScale : public QObject {
    Q_OBJECT

public:
    WindowScale(QWidget& window, HiraListBox& list, PracticeView& board, playback::MediaPlayer& player,
                PanelMenu& menu);

    double factor() const { return m_factor; }
    // Another board over the panel (writing), scaled with the practice board by `setScale`.
    void addBoard(std::function<void(double)> setScale);
    // Scales the window to `factor` times its form (1 restores it exactly).
    void setFactor(double factor);
    // The factor "おおきく" chooses on the window's screen: 2 where the window fits at twice its size,
    // else 1.5.
    double biggerFactor() const;
    // Switches between 1 and biggerFactor(), as F11 does.
    void toggle();
    QAction* action() const { return m_action; }

private:
    void clipStarted();
    QRect scaled(const QRect& rect) const;

    QWidget& m_window;
    HiraListBox& m_list;
    PracticeView& m_board;
    std::vector<std::function<void(double)>> m_boards;
    playback::MediaPlayer& m_player;
    QAction* m_action = nullptr;
    QSize m_formSize;
    QString m_formStyle;
    int m_formItemHeight;
    QList<std::pair<QWidget*, QRect>> m_formGeometry; // the window's controls as the form places them
    QRect m_handlersRect;                             // the clip's rectangle as the handler put it
    bool m_wasPlaying = false;
    double m_factor = 1;
};
