/*
 * Draws a window and what it holds at one factor of its form. The constructor records the form's
 * size, style sheet, row height and control places, and setFactor() works from that record, not
 * from what is on screen, so rounding does not pile up and 1 brings the form back. toggle() goes
 * through setFactor(), which also tells the boards. clipStarted() notes the rectangle a clip
 * starts with, which setFactor() needs to rescale an open clip.
 */
#include "app/WindowScale.h"

#include <algorithm>
#include <cmath>

#include <QAction>
#include <QRegularExpression>
#include <QScreen>
#include <QWidget>

#include "app/HiraListBox.h"
#include "app/PanelMenu.h"
#include "app/PracticeView.h"
#include "playback/MediaPlayer.h"

WindowScale::WindowScale(QWidget& window, HiraListBox& list, PracticeView& board,
                         playback::MediaPlayer& player, PanelMenu& menu)
    : QObject(&window), m_window(window), m_list(list), m_board(board), m_player(player),
      m_formSize(window.size()), m_formStyle(window.styleSheet()), m_formItemHeight(list.itemHeight()) {
    for (QObject* child : window.children())
        if (auto* control = qobject_cast<QWidget*>(child); control && !control->isWindow())
            m_formGeometry.append({control, control->geometry()});
    menu.addSeparator();
    m_action = menu.addEntry(
        QStringLiteral("biggerAction"), QStringLiteral("おおきく"), {QKeySequence(Qt::Key_F11)},
        [this] { toggle(); }, [] { return true; });
    m_action->setCheckable(true);
    connect(&player, &playback::MediaPlayer::stateChanged, this, &WindowScale::clipStarted);
}

// Position and size are rounded apart, so controls of one size stay equal wherever they stand: a
// width of 15 at 1.5 is 22.5 and becomes 23.
QRect WindowScale::scaled(const QRect& rect) const {
    return QRect(
        QPoint(int(std::lround(rect.x() * m_factor)), int(std::lround(rect.y() * m_factor))),
        QSize(int(std::lround(rect.width() * m_factor)), int(std::lround(rect.height() * m_factor))));
}

double WindowScale::biggerFactor() const {
    const QScreen* screen = m_window.screen();
    if (!screen)
        return 1.5;
    // Room for the frame the window manager adds, too.
    const QSize room = screen->availableGeometry().size() - QSize(16, 48);
    // A form of 600 by 400 gets 2 from an available area of 1216 by 848 upwards.
    return m_formSize.width() * 2 <= room.width() && m_formSize.height() * 2 <= room.height() ? 2.0 : 1.5;
}

void WindowScale::toggle() {
    setFactor(m_factor == 1 ? biggerFactor() : 1);
}

void WindowScale::setFactor(double factor) {
    if (factor == m_factor)
        return;
    const QPoint centre = m_window.frameGeometry().center();
    m_factor = factor;
    m_window.setFixedSize(scaled(QRect(QPoint(), m_formSize)).size());
    static const QRegularExpression pixels(QStringLiteral("(\\d+)px"));
    QString style = m_formStyle;
    // Matches are found in the untouched form style but replaced in the copy, so offsets move by
    // the length gained so far: 9px at 2 becomes 18px, and later matches sit one further on.
    qsizetype shift = 0;
    for (auto match = pixels.globalMatch(m_formStyle); match.hasNext();) {
        const QRegularExpressionMatch m = match.next();
        const QString size = QString::number(std::lround(m.captured(1).toDouble() * factor)) + u"px"_qs;
        style.replace(m.capturedStart() + shift, m.capturedLength(), size);
        shift += size.size() - m.capturedLength();
    }
    m_window.setStyleSheet(style);
    for (const auto& [control, geometry] : m_formGeometry)
        control->setGeometry(scaled(geometry));
    m_list.setItemHeight(int(std::lround(m_formItemHeight * factor)));
    m_board.setScale(factor);
    for (const auto& setScale : m_boards)
        setScale(factor);
    if (m_player.isOpen() && m_handlersRect.isValid())
        m_player.setDisplayRect(scaled(m_handlersRect));
    m_action->setChecked(factor != 1);
    if (const QScreen* screen = m_window.screen()) {
        // Kept where it was, but on the screen.
        QRect frame = m_window.frameGeometry();
        frame.moveCenter(centre);
        const QRect room = screen->availableGeometry();
        // The inner max keeps the upper bound from falling below the lower, which std::clamp
        // forbids; a frame wider than the room starts at its left edge.
        frame.moveLeft(
            std::clamp(frame.left(), room.left(), std::max(room.left(), room.right() - frame.width())));
        frame.moveTop(
            std::clamp(frame.top(), room.top(), std::max(room.top(), room.bottom() - frame.height())));
        m_window.move(frame.topLeft());
    }
}

void WindowScale::clipStarted() {
    const bool playing = m_player.isPlaying();
    if (playing && !m_wasPlaying) {
        // The handler has just put the picture at half the clip's size: the same, times the window's factor,
        // and from the clip's start again so that it is decoded at that size.
        m_handlersRect = m_player.displayRect();
        // m_wasPlaying is set before the player is touched: a state change raised by these calls
        // would otherwise count as a new start and take the enlarged rectangle for the handler's.
        // Past 0.05 there is no seek, so a clip resumed midway goes on from there.
        if (m_factor != 1) {
            m_wasPlaying = true;
            m_player.setDisplayRect(scaled(m_handlersRect));
            if (m_player.position() < 0.05)
                m_player.seek(0.0);
        }
    }
    m_wasPlaying = playing;
}

void WindowScale::addBoard(std::function<void(double)> setScale) {
    setScale(m_factor);
    m_boards.push_back(std::move(setScale));
}
