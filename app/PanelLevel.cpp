#include "app/PanelLevel.h"

#include <QAbstractButton>
#include <QListWidget>
#include <QWidget>

#include "app/PanelMenu.h"
#include "catalogue/Catalogue.h"
#include "playback/MediaPlayer.h"
#include "strokes/StrokeLibrary.h"

PanelLevel::PanelLevel(PanelMenu& menu, QListWidget& list, playback::MediaPlayer& player,
                       QAbstractButton& playButton, QWidget& board, Start start,
                       std::function<void()> beforeEnter)
    : m_menu(menu), m_list(list), m_player(player), m_board(board), m_start(std::move(start)),
      m_beforeEnter(std::move(beforeEnter)) {
    m_board.hide();
    // The play button's own handler runs first (it was connected by the form) and plays; the level steps
    // aside.
    connect(&playButton, &QAbstractButton::clicked, this, [this] { leave(); });
    connect(&player, &playback::MediaPlayer::stateChanged, this, [this] {
        if (m_player.isPlaying())
            leave();
    });
    connect(&list, &QListWidget::currentRowChanged, this, [this] {
        if (active())
            startOnSelection();
        m_menu.refresh(); // a selection makes the entry usable (the start entry is chosen after we are made)
    });
}

bool PanelLevel::active() const {
    return m_board.isVisible();
}

bool PanelLevel::canEnter() const {
    return !m_player.isPlaying() && m_list.currentRow() >= 0;
}

void PanelLevel::enter() {
    if (!canEnter())
        return;
    if (m_beforeEnter)
        m_beforeEnter();
    startOnSelection();
    m_board.show();
    m_board.raise();
    m_board.setFocus();
    m_menu.refresh();
}

void PanelLevel::leave() {
    if (!active())
        return;
    m_board.hide();
    m_menu.refresh();
}

void PanelLevel::startOnSelection() {
    const int position = m_list.currentRow();
    if (position < 0)
        return;
    m_start(strokes::StrokeLibrary::builtIn().character(catalogue::entryAt(position)));
}
