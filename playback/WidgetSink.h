#pragma once
// The picture sink on Qt widgets: a video widget of its own (VideoWidget), a child of the display window at
// the display rectangle, so Qt clips it to the window and a grab of the window includes it. On X, when the
// server is on this machine, pictures go past the backing store (ShmPresenter; see VideoWidget.h).
//
// Threads: UI thread only. Owns the video widget (deleted on attach() to another window, on detach and with
// the sink, or by Qt with its window) and the presenter, which outlives every widget.

#include <memory>

#include <QPointer>
#include <QWidget>

#include "playback/PictureSink.h"

namespace playback {

class ShmPresenter;
class VideoWidget;

class WidgetSink final : public PictureSink {
public:
    enum class Presenting {
        DirectOnX, // past the backing store where the X server allows it
        Painting,  // always through Qt's paint and backing store (for side-by-side measurements)
    };
    explicit WidgetSink(Presenting presenting = Presenting::DirectOnX);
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
    std::unique_ptr<ShmPresenter> m_presenter; // made with the first widget; declared first, destroyed last
    bool m_presenterTried;                     // true from the start when painting only
    QPointer<QWidget> m_window;
    QPointer<VideoWidget> m_video;
    std::function<void()> m_beforePaint;
};

} // namespace playback
