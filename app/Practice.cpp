#include "app/Practice.h"

#include <QAbstractButton>
#include <QKeySequence>
#include <QListWidget>

#include "app/PanelMenu.h"
#include "app/PracticeView.h"
#include "catalogue/Catalogue.h"
#include "playback/MediaPlayer.h"
#include "strokes/StrokeLibrary.h"

Practice::Practice(PanelMenu& menu, QWidget& panel, QListWidget& list, playback::MediaPlayer& player,
                   QAbstractButton& playButton)
    : QObject(&menu), m_menu(menu), m_list(list), m_player(player), m_view(new PracticeView(&panel)) {
    m_view->setGeometry(0, 0, PracticeView::kWidth, PracticeView::kHeight);
    m_view->hide();
    // Ctrl+T (trace): the bare letters go to the list's search; Escape is no control's own key here.
    menu.addSeparator();
    menu.addEntry(
        QStringLiteral("practiceAction"), QStringLiteral("なぞってみる"),
        {QKeySequence(Qt::CTRL | Qt::Key_T)}, [this] { enter(); }, [this] { return canEnter(); });
    menu.addEntry(
        QStringLiteral("endPracticeAction"), QStringLiteral("なぞるのを やめる"),
        {QKeySequence(Qt::Key_Escape)}, [this] { leave(); }, [this] { return active(); });
    // The play button's own handler runs first (it was connected by the form) and plays; practice steps
    // aside.
    connect(&playButton, &QAbstractButton::clicked, this, [this] { leave(); });
    // Any other way a clip starts (もういちど after a play) steps aside too, so a clip never plays unseen.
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

bool Practice::active() const {
    return m_view->isVisible();
}

bool Practice::canEnter() const {
    return !m_player.isPlaying() && m_list.currentRow() >= 0;
}

void Practice::enter() {
    if (!canEnter())
        return;
    startOnSelection();
    m_view->show();
    m_view->raise();
    m_view->setFocus();
    m_menu.refresh();
}

void Practice::leave() {
    if (!active())
        return;
    m_view->hide();
    m_menu.refresh();
}

void Practice::startOnSelection() {
    const int position = m_list.currentRow();
    if (position < 0)
        return;
    m_view->start(strokes::StrokeLibrary::builtIn().character(catalogue::entryAt(position)));
}
