// Linked into a program's own main, unchanged, to time its start-up from outside. When the environment names
// a connected socket in KT_BENCH_PAINT_FD, the first Paint event of a window is reported there as one line,
// "<paint> <flushed> <onServer>\n", in CLOCK_MONOTONIC nanoseconds:
//   paint     the window's first Paint event arrives;
//   flushed   that paint, children included, has finished and the backing store has been flushed (the next
//             turn of the event loop);
//   onServer  the X server has answered a request sent after the flush, so it has processed the picture:
//             the window's content is on the screen.
// Then the program quits normally once the launcher shuts its end of the socket. Without the variable the
// probe does nothing at all.

#include <cstdio>
#include <cstdlib>

#include <unistd.h>

#include <xcb/xcb.h>

#include <QCoreApplication>
#include <QEvent>
#include <QGuiApplication>
#include <QSocketNotifier>
#include <QWidget>

#include "base/MonotonicClock.h"
#include "base/UniqueFd.h"

namespace {

// One round trip to the X server: its reply comes after every request this client sent before it, the
// backing store's picture included. Does nothing on another platform.
void syncWithXServer() {
    const auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    if (!x11 || !x11->connection())
        return;
    xcb_connection_t* connection = x11->connection();
    std::free(xcb_get_input_focus_reply(connection, xcb_get_input_focus(connection), nullptr));
}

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
                this,
                [this, paint] {
                    const long long flushed = base::monotonicNanos();
                    syncWithXServer();
                    report(paint, flushed, base::monotonicNanos());
                },
                Qt::QueuedConnection);
        }
        return false;
    }

private:
    void report(long long paint, long long flushed, long long onServer) {
        QCoreApplication::instance()->removeEventFilter(this);
        char line[96];
        const int length = std::snprintf(line, sizeof line, "%lld %lld %lld\n", paint, flushed, onServer);
        // The launcher only reads this line; a failed write shows there as a missing report.
        [[maybe_unused]] const ssize_t written = ::write(m_fd.get(), line, static_cast<size_t>(length));
        // The launcher ends the run by shutting its end: the program then leaves its event loop as it
        // would on any quit, instead of being killed under the X server's feet.
        auto* ended = new QSocketNotifier(m_fd.get(), QSocketNotifier::Read, this);
        connect(ended, &QSocketNotifier::activated, this, [this, ended] {
            ended->setEnabled(false);
            m_fd.reset();
            QCoreApplication::quit();
        });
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
