#include "app/Writing.h"

#include <QAbstractButton>
#include <QAction>
#include <QEvent>
#include <QKeySequence>
#include <QListWidget>

#include "app/PanelMenu.h"
#include "app/Practice.h"
#include "app/PracticeView.h"
#include "app/WritingView.h"
#include "catalogue/Catalogue.h"
#include "playback/MediaPlayer.h"
#include "strokes/StrokeLibrary.h"

Writing::Writing(PanelMenu& menu, QWidget& panel, QListWidget& list, playback::MediaPlayer& player,
                 QAbstractButton& playButton, Practice& tracing)
    : QObject(&menu), m_menu(menu), m_list(list), m_player(player), m_tracing(tracing),
      m_view(new WritingView(&panel)) {
    m_view->setGeometry(0, 0, WritingView::kWidth, WritingView::kHeight);
    m_view->hide();
    // Ctrl+E (えんぴつ): the bare letters go to the list's search, and Ctrl+W closes windows elsewhere.
    // Escape is shared with tracing's way out: only one of them is ever enabled. The ending check, a
    // setting for grown-ups, sits on the same letter with Shift.
    menu.addEntry(
        QStringLiteral("writeAction"), QStringLiteral("かいてみる"), {QKeySequence(Qt::CTRL | Qt::Key_E)},
        [this] { enter(); }, [this] { return canEnter(); });
    menu.addEntry(
        QStringLiteral("endWriteAction"), QStringLiteral("かくのを やめる"), {QKeySequence(Qt::Key_Escape)},
        [this] { leave(); }, [this] { return active(); });
    m_endingSetting = menu.addEntry(
        QStringLiteral("endingCheckAction"), QStringLiteral("とめ・はね・はらい も みる"),
        {QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_E)},
        [this] { m_view->setEndingCheck(m_endingSetting->isChecked()); }, [] { return true; });
    m_endingSetting->setCheckable(true);
    m_endingSetting->setChecked(true);
    connect(&playButton, &QAbstractButton::clicked, this, [this] { leave(); });
    connect(&player, &playback::MediaPlayer::stateChanged, this, [this] {
        if (m_player.isPlaying())
            leave();
    });
    connect(&list, &QListWidget::currentRowChanged, this, [this] {
        if (active())
            startOnSelection();
        m_menu.refresh();
    });
    // Tracing and writing share the panel: entering one leaves the other.
    tracing.view().installEventFilter(this);
}

bool Writing::eventFilter(QObject* watched, QEvent* event) {
    if (watched == &m_tracing.view() && event->type() == QEvent::Show)
        leave();
    return QObject::eventFilter(watched, event);
}

bool Writing::active() const {
    return m_view->isVisible();
}

bool Writing::canEnter() const {
    return !m_player.isPlaying() && m_list.currentRow() >= 0;
}

void Writing::enter() {
    if (!canEnter())
        return;
    m_tracing.leave();
    startOnSelection();
    m_view->show();
    m_view->raise();
    m_view->setFocus();
    m_menu.refresh();
}

void Writing::leave() {
    if (!active())
        return;
    m_view->hide();
    m_menu.refresh();
}

void Writing::startOnSelection() {
    const int position = m_list.currentRow();
    if (position < 0)
        return;
    m_view->start(strokes::StrokeLibrary::builtIn().character(catalogue::entryAt(position)));
}
