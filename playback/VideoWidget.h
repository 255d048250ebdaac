#pragma once
// The picture sink's video window: a plain child widget showing the device's current picture at its
// top-left corner (the picture is already the widget's size in device pixels and in Format_RGB32, so
// painting it is a plain copy; nothing is erased first, and only what the picture does not cover is painted
// black). It takes no mouse input, so clicks on the picture reach the display window underneath.
//
// Pictures go through Qt's paint and backing store, so Qt's stacking, clipping and exposes always show the
// current picture. Threads: UI thread only, as any widget.

#include <functional>

#include <QImage>
#include <QWidget>

#include "playback/Picture.h"

namespace playback {

class VideoWidget : public QWidget {
    Q_OBJECT

public:
    explicit VideoWidget(QWidget* parent);

    // The picture, sized to the display rectangle; the device scales each frame into it.
    Picture& picture() { return m_picture; }
    // Called at the start of every paint, so that the device can bring a picture it left for later.
    void setBeforePaint(std::function<void()> beforePaint) { m_beforePaint = std::move(beforePaint); }
    // Shows picture() as it now is, at the next paint.
    void present();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    Picture m_picture;
    std::function<void()> m_beforePaint;
};

} // namespace playback
