#include "app/Writing.h"

#include <QAction>
#include <QEvent>
#include <QKeySequence>

#include "app/PanelMenu.h"
#include "app/Practice.h"
#include "app/PracticeView.h"
#include "app/WritingView.h"

Writing::Writing(PanelMenu& menu, QWidget& panel, QListWidget& list, playback::MediaPlayer& player,
                 QAbstractButton& playButton, Practice& tracing)
    : QObject(&menu), m_tracing(tracing), m_view(new WritingView(&panel)),
      m_level(
          menu, list, player, playButton, *m_view,
          [this](const strokes::Character& character) { m_view->start(character); },
          [this] { m_tracing.leave(); }) {
    m_view->setGeometry(0, 0, WritingView::kWidth, WritingView::kHeight);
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
    // Tracing and writing share the panel: entering one leaves the other.
    tracing.view().installEventFilter(this);
}

bool Writing::eventFilter(QObject* watched, QEvent* event) {
    if (watched == &m_tracing.view() && event->type() == QEvent::Show)
        leave();
    return QObject::eventFilter(watched, event);
}
