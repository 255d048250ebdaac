/*
 * Notes a watched widget's Paint event as notify passes it on, and reports it once the outermost
 * delivery has returned.
 */
#include "bench/play/PaintClock.h"

#include <QEvent>

namespace bench {
void PaintClockApplication::watch(std::function<bool(const QWidget*)> isWatched, ShownHandler onShown) {
    m_isWatched = std::move(isWatched);
    m_onShown = std::move(onShown);
    // A paint noted under the last watch must not reach the new handler.
    m_painted = nullptr;
}

bool PaintClockApplication::notify(QObject* receiver, QEvent* event) {
    if (m_isWatched && receiver->isWidgetType() && m_isWatched(static_cast<const QWidget*>(receiver))) {
        auto* widget = static_cast<QWidget*>(receiver);
        if (event->type() == QEvent::Paint)
            m_painted = widget;
    }

    // The depth goes back down even when a handler throws through here.
    struct Depth {
        int& depth;
        explicit Depth(int& d) : depth(d) { ++depth; }
        ~Depth() { --depth; }
    };
    bool handled;
    {
        // With Paint delivered at depth 2 inside an update request at depth 1, only the request's
        // return finds 0 below.
        const Depth nested(m_depth);
        handled = QApplication::notify(receiver, event);
    }
    if (m_depth == 0 && m_painted) {
        const long long shown = monotonicNanos();
        QWidget* widget = m_painted;
        // Cleared first: events the handler delivers start from depth 0 again and would report
        // this paint twice.
        m_painted = nullptr;
        if (m_onShown)
            m_onShown(widget, shown);
    }
    return handled;
}

} // namespace bench
