#pragma once
// The picture sink on X: the video widget of a WidgetSink keeps its place among the display window's
// widgets (Qt stacks, clips and lays it out), and pictures go past Qt into a window of the presenter's own
// (XcbPresenter), a child of the video widget's native window, put from the presenter's thread. Until the
// display is on screen, and wherever the presenter cannot be had (no MIT-SHM, a remote server, another
// visual), pictures are painted by the widget as WidgetSink does.
//
// The widget keeps the current picture too, so a grab of the window and a paint of the widget show it.
//
// Threads: UI thread only; the presenter's thread is its own. attach() to another window or none returns
// once the presenter no longer draws or holds a picture. Owns the widget sink and the presenter (made on
// first use).

#include <cstdint>
#include <memory>

#include "playback/WidgetSink.h"

namespace playback {

class XcbPresenter;

class XcbSink final : public PictureSink {
public:
    XcbSink();
    ~XcbSink() override;
    XcbSink(const XcbSink&) = delete;
    XcbSink& operator=(const XcbSink&) = delete;

    // An XcbSink on Qt's xcb platform, a WidgetSink anywhere else.
    static std::unique_ptr<PictureSink> forThisPlatform();

    void attach(QWidget* window, const QRect& rect) override;
    bool isAttached() const override { return m_widgets.isAttached(); }
    QWidget* window() const override { return m_widgets.window(); }
    void setGeometry(const QRect& rect) override;
    qreal devicePixelRatio() const override { return m_widgets.devicePixelRatio(); }
    void show() override;
    void present(const Picture& picture) override;
    void setPicture(const Picture& picture) override;
    void finishPresenting() override;
    void presentWhenPainted() override { m_widgets.presentWhenPainted(); }
    void setBeforePaint(std::function<void()> beforePaint) override {
        m_widgets.setBeforePaint(std::move(beforePaint));
    }

    // Whether pictures go to the presenter's window now, and how many it has put; for the tests.
    bool isDirect() const;
    std::uint64_t directPuts() const;

private:
    // Puts the presenter's window into the video widget once the display is on screen; whether it is there.
    bool goDirect();
    QSize videoPixels() const;

    WidgetSink m_widgets;
    std::unique_ptr<XcbPresenter> m_presenter; // declared after the widgets: gone before the widget
    bool m_noPresenter = false;                // connect() failed: never asked again
    std::uintptr_t m_parent = 0;               // the native window the presenter's window is in
    std::uintptr_t m_refused = 0;              // the native window it could not be put in
};

} // namespace playback
