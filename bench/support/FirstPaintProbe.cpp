// Linked into a program's own main, unchanged, to time its start-up from outside: when the environment names
// a descriptor in KT_BENCH_PAINT_FD, the first Paint event of a window is reported there as one line,
// "<paint> <painted>\n": CLOCK_MONOTONIC nanoseconds when the window's first Paint event arrives, and when
// that first paint has finished and gone to the screen (the next turn of the event loop, after the backing
// store's flush). Without the variable the probe does nothing at all.

#include <cstdio>
#include <cstdlib>

#include <unistd.h>

#include <QCoreApplication>
#include <QEvent>
#include <QWidget>

#include "base/MonotonicClock.h"
#include "base/UniqueFd.h"

namespace {

class FirstPaintProbe : public QObject {
public:
    FirstPaintProbe(int fd, QObject* parent) : QObject(parent), m_fd(fd) {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (!m_seen && event->type() == QEvent::Paint && watched->isWidgetType() &&
            static_cast<QWidget*>(watched)->isWindow()) {
            m_seen = true;
            const long long paint = base::monotonicNanos();
            // Queued: it runs once the paint that starts here, children and flush included, has returned.
            QMetaObject::invokeMethod(
                this, [this, paint] { report(paint, base::monotonicNanos()); }, Qt::QueuedConnection);
        }
        return false;
    }

private:
    void report(long long paint, long long painted) {
        char line[64];
        const int length = std::snprintf(line, sizeof line, "%lld %lld\n", paint, painted);
        // The launcher only reads this line; a failed write shows there as a missing report.
        [[maybe_unused]] const ssize_t written = ::write(m_fd.get(), line, static_cast<size_t>(length));
        m_fd.reset();
        QCoreApplication::instance()->removeEventFilter(this);
    }

    base::UniqueFd m_fd;
    bool m_seen = false;
};

void installFirstPaintProbe() {
    const char* fd = std::getenv("KT_BENCH_PAINT_FD");
    if (!fd || !*fd)
        return;
    QCoreApplication* application = QCoreApplication::instance();
    application->installEventFilter(new FirstPaintProbe(std::atoi(fd), application));
}

} // namespace

// Runs inside the QApplication constructor, before main() creates any widget.
Q_COREAPP_STARTUP_FUNCTION(installFirstPaintProbe)
