#pragma once
// The benchmarks' application object: a QApplication that notes when a watched widget's new picture has
// reached the screen.
//
// Qt paints the dirty widgets of a window and flushes its backing store to the window system within one
// event delivered from the event loop (an expose or an update request). So "shown" is taken as the end of
// the outermost event during which a watched widget received a Paint event: at that moment the window's
// backing store holds the new picture and has been flushed. Nothing of the observed program is changed.

#include <functional>

#include <QApplication>
#include <QPointer>
#include <QWidget>

#include "base/MonotonicClock.h"

namespace bench {

using base::monotonicNanos; // the clock the start-up probe and the launcher use too

class PaintClockApplication : public QApplication {
public:
    // Called with the watched widget whose paint was shown and when (monotonicNanos()).
    using ShownHandler = std::function<void(QWidget* widget, long long shownNs)>;

    PaintClockApplication(int& argc, char** argv) : QApplication(argc, argv) {}

    // From now on, reports every shown paint of a widget for which isWatched is true. Replaces the last
    // watch; an empty isWatched ends watching.
    void watch(std::function<bool(const QWidget*)> isWatched, ShownHandler onShown);

    bool notify(QObject* receiver, QEvent* event) override;

private:
    std::function<bool(const QWidget*)> m_isWatched;
    ShownHandler m_onShown;
    int m_depth = 0;
    QPointer<QWidget> m_painted; // a watched widget painted during the current outermost event
};

} // namespace bench
