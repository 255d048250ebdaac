#include "playback/VideoWidget.h"

#include <cmath>

#include <QGraphicsEffect>
#include <QPaintEvent>
#include <QPainter>
#include <QWindow>

#include "playback/ShmPresenter.h"

namespace playback {
namespace {

// How long after the last direct picture the backing store catches up: longer than a frame's interval, so
// that a play repaints it once at its end, not at every frame.
constexpr int kCatchUpMs = 150;

} // namespace

VideoWidget::VideoWidget(QWidget* parent, ShmPresenter* presenter) : QWidget(parent), m_presenter(presenter) {
    setAttribute(Qt::WA_OpaquePaintEvent);
    setAttribute(Qt::WA_NoSystemBackground);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    m_backingStoreCatchUp.setSingleShot(true);
    m_backingStoreCatchUp.setInterval(kCatchUpMs);
    connect(&m_backingStoreCatchUp, &QTimer::timeout, this, qOverload<>(&QWidget::update));
}

void VideoWidget::present() {
    if (presentDirectly()) {
        m_backingStoreCatchUp.start();
        emit presentedDirectly();
    } else {
        update();
    }
}

bool VideoWidget::presentDirectly() {
    if (!m_presenter || m_picture.isNull() || !isVisible())
        return false;
    const QWindow* handle = window()->windowHandle();
    if (!handle || !handle->isExposed())
        return false;
    // Only whole device pixels per pixel, so that the picture lands on the pixels a paint would fill.
    const qreal ratio = devicePixelRatioF();
    if (ratio != std::round(ratio) || m_picture.image.devicePixelRatio() != ratio || coveredByAnotherWidget())
        return false;
    const auto windowId = static_cast<std::uint32_t>(handle->winId());
    if (!m_presenter->isReadyFor(windowId, m_picture.image.size())) {
        m_presenterWanted = true; // see paintEvent()
        return false;
    }
    const int scale = static_cast<int>(ratio);
    const QPoint offset = mapTo(window(), QPoint(0, 0));
    QRegion clip;
    for (const QRect& rect :
         visibleRegion() & QRect(QPoint(0, 0), m_picture.image.deviceIndependentSize().toSize()))
        clip += QRect(rect.translated(offset).topLeft() * scale, rect.size() * scale);
    return m_presenter->put(windowId, offset * scale, clip, m_picture);
}

bool VideoWidget::coveredByAnotherWidget() const {
    // A widget stacked above the video anywhere up to the window would be drawn over by a direct picture;
    // a graphics effect paints the video through a pixmap of its own.
    QRect area = rect();
    for (const QWidget* widget = this; !widget->isWindow(); widget = widget->parentWidget()) {
        if (widget->graphicsEffect())
            return true;
        const QWidget* parent = widget->parentWidget();
        area.translate(widget->pos());
        bool above = false;
        for (const QObject* child : parent->children()) {
            if (child == widget) {
                above = true;
            } else if (above && child->isWidgetType()) {
                const auto* sibling = static_cast<const QWidget*>(child);
                if (!sibling->isWindow() && sibling->isVisible() && sibling->geometry().intersects(area))
                    return true;
            }
        }
    }
    return false;
}

void VideoWidget::paintEvent(QPaintEvent* event) {
    if (m_beforePaint)
        m_beforePaint();
    QPainter painter(this);
    QRegion uncovered(event->rect());
    if (!m_picture.isNull()) {
        painter.drawImage(0, 0, m_picture.image);
        uncovered -= QRect(QPoint(0, 0), m_picture.image.deviceIndependentSize().toSize());
    }
    for (const QRect& rect : uncovered) // where there is no picture (yet)
        painter.fillRect(rect, Qt::black);

    // The presenter gets ready for the picture's size once this paint has reached the screen, so that its
    // set-up never delays the first picture of a play.
    if (m_presenterWanted && m_presenter && !m_picture.isNull()) {
        m_presenterWanted = false;
        QTimer::singleShot(0, this, [this, size = m_picture.image.size()] {
            if (const QWindow* handle = window()->windowHandle())
                m_presenter->prepare(static_cast<std::uint32_t>(handle->winId()), size);
        });
    }
}

} // namespace playback
