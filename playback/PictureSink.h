#pragma once
// The picture sink: where the media device's schedule pushes the pictures it shows. It knows nothing of
// clips or time; it only shows the last picture it was given, in a rectangle of a display window.
//
// Threads: UI thread only. Owns what it draws with (its video widget, and on X the way past the backing
// store); the display window is the caller's and may be deleted at any time (the sink notices).

#include <functional>

#include <QRect>

#include "playback/Picture.h"

class QWidget;

namespace playback {

class PictureSink {
public:
    virtual ~PictureSink() = default;

    // From now on pictures are shown in window (nullptr: nowhere). The same window again keeps what is
    // there (one video widget per display); another one starts with nothing shown.
    virtual void attach(QWidget* window, const QRect& rect) = 0;
    // Whether pictures are shown anywhere: attached to a window that still exists.
    virtual bool isAttached() const = 0;
    // The window attached to, while it exists.
    virtual QWidget* window() const = 0;
    // The rectangle of the display window the picture fills.
    virtual void setGeometry(const QRect& rect) = 0;
    // Device pixels per pixel of the display: pictures are made at the rectangle's size times this.
    virtual qreal devicePixelRatio() const = 0;
    // Makes the video visible in its window.
    virtual void show() = 0;

    // Shows picture as soon as it can; when it follows the picture shown (Picture::changedFrom), only the
    // part that changed is drawn again.
    virtual void present(const Picture& picture) = 0;
    // Takes picture as the one to show, without asking for it to be drawn (for a paint under way).
    virtual void setPicture(const Picture& picture) = 0;
    // Asks for a picture when the video is next painted: beforePaint (see setBeforePaint()) is called then
    // and may setPicture().
    virtual void presentWhenPainted() = 0;
    virtual void setBeforePaint(std::function<void()> beforePaint) = 0;
};

} // namespace playback
