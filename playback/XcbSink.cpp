/*
 * Routes each picture either to the presenter's window or to the widget's own painting. goDirect()
 * makes that choice on every show() and present(), so a display that was not visible at first, or
 * whose native window has changed, is picked up by a later picture. setGeometry() and setPicture()
 * only read the outcome, through isDirect(). On both routes the widget is handed the picture.
 */
#include "playback/XcbSink.h"

#include <QGuiApplication>
#include <QWidget>

#include "playback/VideoWidget.h"
#include "playback/XcbPresenter.h"

namespace playback {

XcbSink::XcbSink() = default;

XcbSink::~XcbSink() {
    if (m_presenter)
        m_presenter->detach();
}

std::unique_ptr<PictureSink> XcbSink::forThisPlatform() {
    if (QGuiApplication::platformName() == QLatin1String("xcb"))
        return std::make_unique<XcbSink>();
    return std::make_unique<WidgetSink>();
}

void XcbSink::attach(QWidget* window, const QRect& rect) {
    // The same window again returns before `rect` is used, so a changed rectangle has to go
    // through setGeometry().
    if (window && window == m_widgets.window() && m_widgets.isAttached())
        return;
    // Nothing is drawn into the old widget's window once it goes.
    if (m_presenter)
        m_presenter->detach();
    m_parent = 0;
    m_widgets.attach(window, rect);
}

QSize XcbSink::videoPixels() const {
    const VideoWidget* video = m_widgets.video();
    // A 300x200 widget at a ratio of 1.5 gives 450x300.
    return video ? (QSizeF(video->size()) * video->devicePixelRatioF()).toSize() : QSize();
}

bool XcbSink::goDirect() {
    VideoWidget* video = m_widgets.video();
    if (!video || m_noPresenter || !video->window()->isVisible())
        return false;
    if (!m_presenter) {
        m_presenter = XcbPresenter::connect();
        // Remembered, so that a failed connection is not tried again with every picture.
        m_noPresenter = !m_presenter;
        if (!m_presenter)
            return false;
    }
    // internalWinId() creates no native window; an id other than m_parent means the widget has
    // another one now, and the presenter is attached afresh.
    if (m_parent && m_parent == video->internalWinId() && m_presenter->isAttached())
        return true;
    // A native window of its own, so that the X server stacks and clips the presenter's with it.
    video->setAttribute(Qt::WA_NativeWindow);
    const auto parent = static_cast<std::uintptr_t>(video->winId());
    // One failure per native window is enough; a new id gets another try.
    if (parent == m_refused)
        return false;
    if (!m_presenter->attach(static_cast<std::uint32_t>(parent), videoPixels())) {
        m_refused = parent;
        m_parent = 0;
        return false;
    }
    m_parent = parent;
    // The widget's picture is the one the new window starts with.
    m_presenter->present(video->picture(), false);
    return true;
}

bool XcbSink::isDirect() const {
    return m_presenter && m_parent && m_presenter->isAttached();
}

std::uint64_t XcbSink::directPuts() const {
    return m_presenter ? m_presenter->putsDone() : 0;
}

void XcbSink::setGeometry(const QRect& rect) {
    m_widgets.setGeometry(rect);
    if (isDirect())
        m_presenter->resize(videoPixels());
}

void XcbSink::show() {
    m_widgets.show();
    goDirect();
}

void XcbSink::present(const Picture& picture) {
    VideoWidget* video = m_widgets.video();
    if (!video)
        return;
    if (!goDirect()) {
        m_widgets.present(picture);
        return;
    }
    // Compared before setPicture() replaces the widget's picture, or the new one would be compared
    // with itself.
    const bool follows = followsShown(video->picture(), picture);
    m_widgets.setPicture(picture);
    m_presenter->present(picture, follows);
}

void XcbSink::finishPresenting() {
    if (m_presenter)
        m_presenter->finish();
}

void XcbSink::setPicture(const Picture& picture) {
    m_widgets.setPicture(picture);
    // Inside a paint of the widget, which the presenter's window covers.
    if (isDirect())
        m_presenter->present(picture, false);
}

} // namespace playback
