#include "app/LearnerControls.h"

#include <algorithm>

#include <QKeySequence>

#include "app/PanelMenu.h"
#include "playback/MediaPlayer.h"

LearnerControls::LearnerControls(PanelMenu& menu, playback::MediaPlayer& player,
                                 std::function<void()> playButton, std::function<bool()> canPressPlay,
                                 std::function<bool()> hasPlayed)
    : QObject(&menu), m_menu(menu), m_player(player), m_playButton(std::move(playButton)),
      m_canPressPlay(std::move(canPressPlay)), m_hasPlayed(std::move(hasPlayed)) {
    // Ctrl with J, K and L, as video players use the bare letters: the letters alone go to the list's
    // search, and Space, Enter, the arrows, Home, End and the page keys belong to the list and the buttons.
    menu.addEntry(
        QStringLiteral("pauseAction"), QStringLiteral("とめる／つづける"),
        {QKeySequence(Qt::CTRL | Qt::Key_K), QKeySequence(Qt::Key_MediaTogglePlayPause),
         QKeySequence(Qt::Key_Pause)},
        [this] { togglePause(); }, [this] { return playing(); });
    // Named as moving, with arrows: "かく" alone reads as "write" to a child.
    menu.addEntry(
        QStringLiteral("previousStrokeAction"), QStringLiteral("◀ もどる"),
        {QKeySequence(Qt::CTRL | Qt::Key_J), QKeySequence(Qt::Key_MediaPrevious)}, [this] { stepBack(); },
        [this] { return playing() && hasStrokes(); });
    menu.addEntry(
        QStringLiteral("nextStrokeAction"), QStringLiteral("すすむ ▶"),
        {QKeySequence(Qt::CTRL | Qt::Key_L), QKeySequence(Qt::Key_MediaNext)}, [this] { stepOn(); },
        [this] { return playing() && hasStrokes(); });
    menu.addSeparator();
    menu.addEntry(
        QStringLiteral("slowerAction"), QStringLiteral("ゆっくり"), {QKeySequence(Qt::CTRL | Qt::Key_Minus)},
        [this] { slower(); }, [this] { return m_player.speed() > kSpeeds[std::size(kSpeeds) - 1]; });
    menu.addEntry(
        QStringLiteral("normalSpeedAction"), QStringLiteral("ふつうの はやさ"),
        {QKeySequence(Qt::CTRL | Qt::Key_0)}, [this] { m_player.setSpeed(kSpeeds[0]); },
        [this] { return m_player.speed() != kSpeeds[0]; });
    menu.addSeparator();
    menu.addEntry(
        QStringLiteral("againAction"), QStringLiteral("もういちど"), {QKeySequence(Qt::CTRL | Qt::Key_R)},
        [this] { playAgain(); }, [this] { return playing() || (m_hasPlayed() && m_canPressPlay()); });
    connect(&player, &playback::MediaPlayer::stateChanged, &menu, &PanelMenu::refresh);
    // After the window's own handler, which enables the play button again.
    connect(&player, &playback::MediaPlayer::notify, &menu, &PanelMenu::refresh);
}

bool LearnerControls::playing() const {
    return m_player.isPlaying();
}

bool LearnerControls::hasStrokes() const {
    return !m_player.strokeStarts().empty();
}

void LearnerControls::panelClicked() {
    if (playing())
        togglePause();
    else if (m_canPressPlay())
        m_playButton();
    m_menu.refresh();
}

void LearnerControls::togglePause() {
    if (m_player.isPaused())
        m_player.resume();
    else
        m_player.pause();
}

// Steps jump and pause, so that each press shows at once where it went: from the opening pause to stroke 1's
// start, from a start to the next, and past the last start to the finished character, still paused, so
// that stepping back goes on working.
void LearnerControls::stepOn() {
    const std::vector<double>& starts = m_player.strokeStarts();
    const double from = m_player.position() + kSameStart;
    const auto next =
        std::find_if(starts.begin(), starts.end(), [from](double start) { return start > from; });
    m_player.pause();
    m_player.seek(next != starts.end() ? *next : kPastTheEnd);
}

// Back to the start of the stroke being drawn, or of the one before when at a start; never before stroke
// 1's start, where its number shows.
void LearnerControls::stepBack() {
    const std::vector<double>& starts = m_player.strokeStarts();
    const double from = m_player.position() - kSameStart;
    double target = starts.front();
    for (const double start : starts)
        if (start < from)
            target = start;
    m_player.pause();
    m_player.seek(target);
}

void LearnerControls::playAgain() {
    if (!playing()) {
        m_playButton();
        return;
    }
    m_player.seek(0.0);
    m_player.resume();
}

void LearnerControls::slower() {
    for (const double speed : kSpeeds) {
        if (speed < m_player.speed()) {
            m_player.setSpeed(speed);
            return;
        }
    }
}
