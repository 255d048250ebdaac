#include "playback/WidgetSink.h"

#include <QWidget>

#include "playback/ShmPresenter.h"
#include "playback/VideoWidget.h"

namespace playback {

WidgetSink::WidgetSink(Presenting presenting) : m_presenterTried(presenting == Presenting::Painting) {}

WidgetSink::~WidgetSink() {
    delete m_video.data(); // before the presenter it may use
}

void WidgetSink::attach(QWidget* window, const QRect& rect) {
    if (window && window == m_window && m_video)
        return;
    delete m_video.data();
    m_window = window;
    if (!window)
        return;
    if (!m_presenterTried) {
        m_presenter = ShmPresenter::create();
        m_presenterTried = true;
    }
    m_video = new VideoWidget(window, m_presenter.get());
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
    m_video->picture() = picture;
    m_video->present();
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
