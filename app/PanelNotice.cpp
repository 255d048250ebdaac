#include "app/PanelNotice.h"

#include <QFont>

PanelNotice::PanelNotice(QWidget& panel) : QLabel(&panel) {
    setObjectName(QStringLiteral("panelNotice"));
    setWordWrap(true);
    setMargin(6);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setStyleSheet(QStringLiteral("QLabel { background: rgba(255, 255, 240, 235); color: #202020; "
                                 "border: 1px solid #A0A090; border-radius: 4px; "
                                 "font: 14px \"IPAPGothic\"; }"));
    hide();
    m_timer.setSingleShot(true);
    m_timer.setInterval(kShownMs);
    connect(&m_timer, &QTimer::timeout, this, &PanelNotice::dismiss);
}

void PanelNotice::say(const QString& text) {
    setText(isVisible() && !this->text().isEmpty() ? this->text() + u'\n' + text : text);
    place();
    show();
    raise();
    m_timer.start();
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
    const int height = heightForWidth(width);
    setGeometry(12, panel->height() - height - 12, width, height);
}
