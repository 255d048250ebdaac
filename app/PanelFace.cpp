/*
 * Decides what lies over the picture panel by working it out afresh in update() from the
 * selection, the player and the practice boards. Signals from the list and the player, and the
 * boards' show and hide events, all lead there. The one thing remembered from the past is which
 * row's clip was last started, and comparing it with the selection tells whether the card must
 * cover the old picture. description() puts the same state into words.
 */
#include "app/PanelFace.h"

#include <algorithm>

#include <QEvent>

#include "app/HiraListBox.h"
#include "app/IdlePanel.h"
#include "app/PanelSigns.h"
#include "app/PicturePanel.h"
#include "app/Practice.h"
#include "app/PracticeView.h"
#include "catalogue/Catalogue.h"
#include "playback/MediaPlayer.h"

PanelFace::PanelFace(PicturePanel& panel, HiraListBox& list, playback::MediaPlayer& player,
                     Practice& practice)
    : QObject(&panel), m_list(list), m_player(player), m_practice(practice), m_idle(new IdlePanel(panel)),
      m_signs(new PanelSigns(panel, [this] {
          m_player.resume();
          update();
      })) {
    // With an interval of 0 it fires once when control is back in the event loop; starting it
    // again while it waits still gives a single update.
    m_deferredUpdate.setSingleShot(true);
    m_deferredUpdate.setInterval(0);
    connect(&m_deferredUpdate, &QTimer::timeout, this, &PanelFace::update);
    connect(&list, &QListWidget::currentRowChanged, this, &PanelFace::selectionChanged);
    connect(&player, &playback::MediaPlayer::stateChanged, this, &PanelFace::playerChanged);
    // After the window's own handler, which enables the play button again.
    connect(&player, &playback::MediaPlayer::notify, this, &PanelFace::update);
    practice.view().installEventFilter(this);
    panel.setDescription([this] { return description(); });
    update();
}

void PanelFace::selectionChanged() {
    if (m_player.isPaused())
        m_player.stop(); // its notification enables the button, as after any stop
    // At the next turn of the event loop: a press that follows the selection at once (a double click, a
    // test's press) then plays without the card flashing up and the panel being drawn twice for nothing.
    m_deferredUpdate.start();
}

void PanelFace::playerChanged() {
    const bool playing = m_player.isPlaying();
    // Only the step from not playing to playing records the row. Later state changes within the
    // same play, such as a pause, leave it alone.
    if (playing && !m_wasPlaying)
        m_shownRow = m_list.currentRow(); // a play starts on the selection, which cannot change meanwhile
    m_wasPlaying = playing;
    update();
}

void PanelFace::update() {
    const int selected = m_list.currentRow();
    const bool practising = this->practising();
    // A paused play still counts as playing, so the card does not cover a paused clip.
    const bool idle = !m_player.isPlaying() && !practising;
    // Set before the card is shown, so that it does not appear with the previous character.
    if (selected >= 0)
        m_idle->setCharacter(catalogue::entryAt(selected).character);
    // A finished clip's last picture stays until another character is chosen, as it always has.
    const bool face = idle && selected >= 0 && m_shownRow != selected;
    m_idle->showCard(face);
    m_idle->showTargets(face);
    m_signs->show(m_player.isPaused(), !practising && m_player.speed() < 1.0);
}

void PanelFace::addBoard(QWidget& board, std::function<QString()> describe) {
    m_boards.emplace_back(&board, std::move(describe));
    board.installEventFilter(this);
    update();
}

bool PanelFace::practising() const {
    return m_practice.active() || std::any_of(m_boards.begin(), m_boards.end(),
                                              [](const auto& board) { return board.first->isVisible(); });
}

bool PanelFace::eventFilter(QObject* watched, QEvent* event) {
    const bool board =
        watched == &m_practice.view() || std::any_of(m_boards.begin(), m_boards.end(),
                                                     [watched](const auto& b) { return b.first == watched; });
    // isVisible() already gives the new answer when Qt delivers either event, so update() can rely
    // on it here.
    if (board && (event->type() == QEvent::Show || event->type() == QEvent::Hide))
        update();
    return QObject::eventFilter(watched, event);
}

int PanelFace::currentStroke() const {
    const std::vector<double>& starts = m_player.strokeStarts();
    // The small allowance counts a stroke as reached when the position falls just short of its
    // start. With starts at 0.5 and 1.2, position 1.2 gives stroke 2; position 0.2 has reached
    // none and is raised to stroke 1.
    const double at = m_player.position() + 0.001;
    const auto reached =
        std::count_if(starts.begin(), starts.end(), [at](double start) { return start <= at; });
    return std::max(1, int(reached));
}

QString PanelFace::description() const {
    for (const auto& [board, describe] : m_boards)
        if (board->isVisible())
            return describe();
    if (m_practice.active()) {
        const PracticeView& view = m_practice.view();
        // The cap keeps a finished character on its last stroke: with 3 of 3 done, 3 + 1 is cut to
        // 3. A view without a character reads as stroke 1.
        const int count = view.character() ? view.character()->strokeCount() : 1;
        return QStringLiteral("なぞる: %1 かくめ").arg(std::min(view.doneStrokes() + 1, count));
    }
    const int selected = m_list.currentRow();
    // A row of -1 has to be caught here, because the lines below look m_shownRow up in the
    // catalogue.
    if (m_idle->cardShown() || m_shownRow < 0)
        return selected < 0 ? QString()
                            : QStringLiteral("%1: %2 かく")
                                  .arg(QChar(catalogue::entryAt(selected).character))
                                  .arg(m_idle->character()->strokeCount());
    // This names the clip's own row, not the selected one, which may have moved on while the clip
    // runs.
    const QString character(QChar(catalogue::entryAt(m_shownRow).character));
    if (m_player.strokeStarts().empty())
        return character + QStringLiteral(" の ひつじゅん");
    return QStringLiteral("%1 の ひつじゅん、%2 かくめ").arg(character).arg(currentStroke());
}
