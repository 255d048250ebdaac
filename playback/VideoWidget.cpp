/*
 * present() only queues a paint; paintEvent() runs the hook first, then draws whatever m_picture
 * holds by then.
 */
#include "playback/VideoWidget.h"

#include <QPaintEvent>
#include <QPainter>

namespace playback {

VideoWidget::VideoWidget(QWidget* parent) : QWidget(parent) {
    // Qt erases nothing beforehand, so paintEvent() must cover the whole exposed rectangle.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setAttribute(Qt::WA_NoSystemBackground);
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void VideoWidget::present() {
    update();
}

void VideoWidget::paintEvent(QPaintEvent* event) {
    if (m_beforePaint)
        m_beforePaint();
    QPainter painter(this);
    QRegion uncovered(event->rect());
    if (!m_picture.isNull()) {
        painter.drawImage(0, 0, m_picture.image);
        // The region is in logical units: a 200x100 pixel image at ratio 2 covers 100x50.
        uncovered -= QRect(QPoint(0, 0), m_picture.image.deviceIndependentSize().toSize());
    }
    for (const QRect& rect : uncovered) // where there is no picture (yet)
        painter.fillRect(rect, Qt::black);
}

} // namespace playback
