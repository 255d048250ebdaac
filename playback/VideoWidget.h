#pragma once
// The media device's video window: a plain child widget showing the device's current picture at its
// top-left corner (the picture is already the widget's size in device pixels and in Format_RGB32, so
// painting it is a plain copy; nothing is erased first, and only what the picture does not cover is painted
// black). It takes no mouse input, so clicks on the picture reach the display window underneath.
//
// present() shows a new picture. On X, when nothing else covers the video, it goes straight to the window
// through shared memory (ShmPresenter), past the backing store, which is then brought up to date a moment
// after the pictures stop (so that a window uncovered later shows the last one); otherwise, and on every
// other platform, the widget is repainted as usual. The first picture of a new size is repainted too, and
// the presenter gets ready for that size right after. Paints and grabs always show the current picture.

#include <functional>

#include <QImage>
#include <QTimer>
#include <QWidget>

#include "playback/Picture.h"

namespace playback {

class ShmPresenter;

class VideoWidget : public QWidget {
    Q_OBJECT

public:
    // presenter: the way past the backing store, or nullptr for painting only; it must outlive the widget.
    VideoWidget(QWidget* parent, ShmPresenter* presenter);

    // The picture, sized to the display rectangle; the device scales each frame into it.
    Picture& picture() { return m_picture; }
    // Called at the start of every paint, so that the device can bring a picture it left for later.
    void setBeforePaint(std::function<void()> beforePaint) { m_beforePaint = std::move(beforePaint); }
    // Shows picture() as it now is, at once when it can go straight to the window, else at the next paint.
    void present();

signals:
    // A picture went to the window past the backing store (no Paint event marks it).
    void presentedDirectly();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    bool presentDirectly();
    bool coveredByAnotherWidget() const;

    Picture m_picture;
    std::function<void()> m_beforePaint;
    ShmPresenter* m_presenter;
    QTimer m_backingStoreCatchUp;   // repaints once the direct pictures stop
    bool m_presenterWanted = false; // the presenter is to get ready for the picture's size after a paint
};

} // namespace playback
