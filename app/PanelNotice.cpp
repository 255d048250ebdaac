/*
 * Keeps one label on top of a panel whose other children may show or raise themselves at any time.
 * Each say() sets the text, sizes the label to it, raises it and restarts the timer, whose timeout
 * runs dismiss(). The event filter on the panel picks up children added later, and the one on each
 * sibling puts the label back on top when that sibling moves.
 */
#include "app/PanelNotice.h"

#include <QChildEvent>
#include <QEvent>

#include "app/PanelTarget.h"

PanelNotice::PanelNotice(QWidget& panel) : QLabel(&panel) {
    setObjectName(QStringLiteral("panelNotice"));
    setWordWrap(true);
    setMargin(6);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setStyleSheet(QStringLiteral("QLabel { background: rgba(255, 255, 240, 235); color: #202020; "
                                 "border: 1px solid #A0A090; border-radius: 4px; "
                                 "font: 14px \"Tahoma\"; }"));
    hide();
    m_timer.setSingleShot(true);
    m_timer.setInterval(kShownMs);
    connect(&m_timer, &QTimer::timeout, this, &PanelNotice::dismiss);
}

void PanelNotice::say(const QString& text) {
    setText(isVisible() && !this->text().isEmpty() ? this->text() + u'\n' + text : text);
    // The height depends on the wrapped text, so this must follow setText().
    place();
    show();
    raise();
    watchSiblings();
    m_timer.start();
}

void PanelNotice::watchSiblings() {
    QWidget* panel = parentWidget();
    panel->removeEventFilter(this);
    panel->installEventFilter(this);
    for (QObject* child : panel->children())
        if (child != this && child->isWidgetType()) {
            child->removeEventFilter(this);
            child->installEventFilter(this);
        }
}

bool PanelNotice::eventFilter(QObject* watched, QEvent* event) {
    if (watched == parentWidget()) {
        if (event->type() == QEvent::ChildAdded) {
            // The child may still be under construction here, so only its QObject and QWidget
            // parts may be used.
            QObject* child = static_cast<QChildEvent*>(event)->child();
            if (child != this && child->isWidgetType())
                child->installEventFilter(this);
        }
    } else if (isVisible() && (event->type() == QEvent::ZOrderChange || event->type() == QEvent::Show) &&
               !watched->property(kKeepOnTop).toBool()) {
        // Only the sibling that moved is told; raising ourselves tells nobody we watch. Messages of their
        // own (kKeepOnTop, such as the saved sheets') keep their place above us.
        raise();
    }
    return false;
}

void PanelNotice::dismiss() {
    m_timer.stop();
    hide();
    clear();
}

void PanelNotice::place() {
    // Inside the part of the panel a child sees, above its bottom edge.
    const QWidget* panel = parentWidget();
    const int width = panel->width() - 24;
    setFixedWidth(width);
    // In a panel 512 by 360 the width is 488; a text 40 high then starts at 360 - 40 - 12 = 308.
    const int height = heightForWidth(width);
    setGeometry(12, panel->height() - height - 12, width, height);
}
