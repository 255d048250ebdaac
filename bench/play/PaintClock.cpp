#include "bench/play/PaintClock.h"

#include <QEvent>

#include "playback/VideoWidget.h"

namespace bench {
namespace {

const char* const kConnected = "benchPaintClockConnected";

} // namespace

void PaintClockApplication::watch(std::function<bool(const QWidget*)> isWatched, ShownHandler onShown) {
    m_isWatched = std::move(isWatched);
    m_onShown = std::move(onShown);
    m_painted = nullptr;
}

bool PaintClockApplication::notify(QObject* receiver, QEvent* event) {
    if (m_isWatched && receiver->isWidgetType() && m_isWatched(static_cast<const QWidget*>(receiver))) {
        auto* widget = static_cast<QWidget*>(receiver);
        if (event->type() == QEvent::Paint) {
            m_painted = widget;
            m_direct = false;
        }
        // A video widget is met by its first events (polish, show) before it presents any picture.
        if (auto* video = qobject_cast<playback::VideoWidget*>(widget);
            video && !video->property(kConnected).toBool()) {
            video->setProperty(kConnected, true);
            connect(video, &playback::VideoWidget::presentedDirectly, this, [this, video] {
                if (m_isWatched && m_isWatched(video)) {
                    m_painted = video;
                    m_direct = true;
                }
            });
        }
    }

    // The depth goes back down even when a handler throws through here.
    struct Depth {
        int& depth;
        explicit Depth(int& d) : depth(d) { ++depth; }
        ~Depth() { --depth; }
    };
    bool handled;
    {
        const Depth nested(m_depth);
        handled = QApplication::notify(receiver, event);
    }
    if (m_depth == 0 && m_painted) {
        const long long shown = monotonicNanos();
        QWidget* widget = m_painted;
        m_painted = nullptr;
        if (m_onShown)
            m_onShown(widget, shown, m_direct);
    }
    return handled;
}

} // namespace bench
