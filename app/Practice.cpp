/*
 * Connects the tracing board to the panel's menu: one entry starts tracing the selected character,
 * the other ends it, both through m_level, whose callback hands the character to the board.
 */
#include "app/Practice.h"

#include <QKeySequence>

#include "app/PanelMenu.h"
#include "app/PracticeView.h"

// m_view has to stay declared before m_level in the class: members are built in that order, and
// m_level's constructor already takes *m_view.
Practice::Practice(PanelMenu& menu, QWidget& panel, QListWidget& list, playback::MediaPlayer& player,
                   QAbstractButton& playButton)
    : QObject(&menu), m_view(new PracticeView(&panel)),
      m_level(menu, list, player, playButton, *m_view,
              [this](const strokes::Character& character) { m_view->start(character); }) {
    m_view->setGeometry(0, 0, PracticeView::kWidth, PracticeView::kHeight);
    // Ctrl+T (trace): the bare letters go to the list's search; Escape is no control's own key here.
    menu.addSeparator();
    menu.addEntry(
        QStringLiteral("practiceAction"), QStringLiteral("なぞってみる"),
        {QKeySequence(Qt::CTRL | Qt::Key_T)}, [this] { enter(); }, [this] { return m_level.canEnter(); });
    menu.addEntry(
        QStringLiteral("endPracticeAction"), QStringLiteral("なぞるのを やめる"),
        {QKeySequence(Qt::Key_Escape)}, [this] { leave(); }, [this] { return active(); });
}
