#include "app/PicturePanel.h"

#include <QContextMenuEvent>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QStyleHints>

PicturePanel::PicturePanel(QWidget* parent) : QFrame(parent) {
    m_holdTimer.setSingleShot(true);
    connect(&m_holdTimer, &QTimer::timeout, this, [this] {
        m_pressed = false; // the release that follows is not a click
        emit menuRequested(mapToGlobal(m_pressPos));
    });
}

void PicturePanel::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) {
        QFrame::mousePressEvent(event);
        return;
    }
    m_pressed = true;
    m_pressPos = event->position().toPoint();
    m_holdTimer.start(QGuiApplication::styleHints()->mousePressAndHoldInterval());
    event->accept();
}

void PicturePanel::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) {
        QFrame::mouseReleaseEvent(event);
        return;
    }
    m_holdTimer.stop();
    const bool click = m_pressed && rect().contains(event->position().toPoint());
    m_pressed = false;
    event->accept();
    if (click)
        emit clicked();
}

void PicturePanel::contextMenuEvent(QContextMenuEvent* event) {
    m_holdTimer.stop();
    m_pressed = false;
    event->accept();
    emit menuRequested(event->globalPos());
}
