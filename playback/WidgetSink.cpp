#include "playback/WidgetSink.h"

#include <QWidget>

#include "playback/VideoWidget.h"

namespace playback {

WidgetSink::WidgetSink() = default;

WidgetSink::~WidgetSink() {
    delete m_video.data();
}

void WidgetSink::attach(QWidget* window, const QRect& rect) {
    if (window && window == m_window && m_video)
        return;
    delete m_video.data();
    m_window = window;
    if (!window)
        return;
    m_video = new VideoWidget(window);
    m_video->setGeometry(rect);
    m_video->setBeforePaint([this] {
        if (m_beforePaint)
            m_beforePaint();
    });
}

bool WidgetSink::isAttached() const {
    return !m_video.isNull();
}

void WidgetSink::setGeometry(const QRect& rect) {
    if (m_video)
        m_video->setGeometry(rect);
}

qreal WidgetSink::devicePixelRatio() const {
    return m_video ? m_video->devicePixelRatioF() : 1.0;
}

void WidgetSink::show() {
    if (m_video)
        m_video->show();
}

void WidgetSink::present(const Picture& picture) {
    if (!m_video)
        return;
    const Picture& shown = m_video->picture();
    // The picture converted right after the one shown: only what changed is painted and sent to the
    // window system (consecutive frames of a stroke differ in a small box).
    const bool follows = picture.serial != 0 && picture.changedFrom == shown.serial && !shown.isNull() &&
                         picture.image.size() == shown.image.size() &&
                         picture.image.devicePixelRatio() == shown.image.devicePixelRatio();
    m_video->picture() = picture;
    if (!follows) {
        m_video->present();
    } else if (!picture.changed.isEmpty()) {
        const qreal ratio = picture.image.devicePixelRatio();
        // Painted and sent at once: an update would wait for the window's next update request, a second
        // wake-up per frame.
        m_video->repaint(
            QRectF(QPointF(picture.changed.topLeft()) / ratio, QSizeF(picture.changed.size()) / ratio)
                .toAlignedRect());
    }
}

void WidgetSink::setPicture(const Picture& picture) {
    if (m_video)
        m_video->picture() = picture;
}

void WidgetSink::presentWhenPainted() {
    if (m_video)
        m_video->update();
}

} // namespace playback
