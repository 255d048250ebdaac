#pragma once
// The picture sink on Qt widgets: a video widget of its own (VideoWidget), a child of the display window at
// the display rectangle, so Qt clips it to the window, stacks it under the window's other widgets, redraws it
// on an expose and a grab of the window includes it.
//
// Threads: UI thread only. Owns the video widget (deleted on attach() to another window, on detach and with
// the sink, or by Qt with its window).

#include <QPointer>
#include <QWidget>

#include "playback/PictureSink.h"

namespace playback {

class VideoWidget;

class WidgetSink final : public PictureSink {
public:
    WidgetSink();
    ~WidgetSink() override;
    WidgetSink(const WidgetSink&) = delete;
    WidgetSink& operator=(const WidgetSink&) = delete;

    void attach(QWidget* window, const QRect& rect) override;
    bool isAttached() const override;
    QWidget* window() const override { return m_window; }
    void setGeometry(const QRect& rect) override;
    qreal devicePixelRatio() const override;
    void show() override;
    void present(const Picture& picture) override;
    void setPicture(const Picture& picture) override;
    void presentWhenPainted() override;
    void setBeforePaint(std::function<void()> beforePaint) override {
        m_beforePaint = std::move(beforePaint);
    }

private:
    QPointer<QWidget> m_window;
    QPointer<VideoWidget> m_video;
    std::function<void()> m_beforePaint;
};

} // namespace playback
