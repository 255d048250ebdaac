#include "bench/play/WindowDriver.h"

#include <filesystem>
#include <fstream>
#include <map>
#include <stdexcept>

#include <unistd.h>

#include <QEventLoop>
#include <QFrame>
#include <QListWidget>
#include <QPushButton>
#include <QTimer>

#include "app/Application.h"
#include "app/Fmain.h"
#include "app/Warmup.h"
#include "bench/play/PaintClock.h"
#include "bench/support/ProcessMemory.h"
#include "playback/Preload.h"
#include "playback/MediaPlayer.h"

namespace bench {
namespace {

template <typename T> T* control(TForm1& form, const char* name) {
    T* found = form.findChild<T*>(QString::fromLatin1(name));
    if (!found)
        throw std::runtime_error(std::string("the window has no control ") + name);
    return found;
}

// Run time (ns, from schedstat) of each thread of this process, by thread id.
std::map<long, long long> threadRunTimes() {
    std::map<long, long long> times;
    std::error_code error;
    for (const auto& task : std::filesystem::directory_iterator("/proc/self/task", error)) {
        long long runNs = 0;
        if (std::ifstream(task.path() / "schedstat") >> runNs)
            times[std::stol(task.path().filename().string())] = runNs;
    }
    return times;
}

std::string threadName(long tid) {
    std::string name;
    std::getline(std::ifstream("/proc/self/task/" + std::to_string(tid) + "/comm"), name);
    return name;
}

// Splits the run time between two samples into the Play's three thread groups.
void splitByThread(const std::map<long, long long>& before, const std::map<long, long long>& after,
                   Play& play) {
    for (const auto& [tid, runNs] : after) {
        const auto earlier = before.find(tid);
        const double seconds =
            static_cast<double>(runNs - (earlier == before.end() ? 0 : earlier->second)) / 1e9;
        if (tid == getpid())
            play.uiCpuSeconds += seconds;
        else if (threadName(tid) == "QXcbEventQueue")
            play.xEventsCpuSeconds += seconds;
        else
            play.otherCpuSeconds += seconds;
    }
}

} // namespace

double cpuSeconds(const rusage& usage) {
    const auto seconds = [](const timeval& time) {
        return static_cast<double>(time.tv_sec) + time.tv_usec / 1e6;
    };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

WindowDriver::WindowDriver(TForm1& form)
    : m_form(form), m_button(control<QPushButton>(form, "Button1")), m_panel(control<QFrame>(form, "Panel1")),
      m_player(control<playback::MediaPlayer>(form, "MediaPlayer1")) {}

void WindowDriver::settle(int ms) {
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

bool WindowDriver::showAndWaitForFirstPaint(PaintClockApplication& application, int timeoutMs, bool warmUp,
                                            bool waitForReady) {
    QEventLoop loop;
    bool shown = false;
    application.watch([this](const QWidget* widget) { return widget->window() == &m_form; },
                      [&](QWidget*, long long ns) {
                          shown = true;
                          m_firstPaintNs = ns;
                          // Playback gets ready in a later turn of the event loop: nothing of FFmpeg yet.
                          m_librariesAtFirstPaint = librariesMapped();
                          loop.quit();
                      });
    QTimer::singleShot(timeoutMs, &loop, &QEventLoop::quit);
    // As the program's main does: playback gets ready once the window is on screen.
    if (warmUp)
        app::getReadyToPlay(m_form, [this] { m_readyNs = monotonicNanos(); });
    else
        app::afterFirstPaint(m_form, [this] {
            playback::preloadFFmpeg();
            m_readyNs = monotonicNanos();
        });
    m_form.show();
    if (!shown)
        loop.exec();
    application.watch({}, {});
    if (!waitForReady)
        return shown;
    for (int waited = 0; shown && m_readyNs < 0 && waited < timeoutMs; waited += 10)
        settle(10);
    return shown && m_readyNs >= 0;
}

QWidget* WindowDriver::videoWidget() const {
    for (QWidget* child : m_panel->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly))
        if (isVideoWidget(child))
            return child;
    return nullptr;
}

bool WindowDriver::isVideoWidget(const QWidget* widget) const {
    return widget->parentWidget() == m_panel && widget->inherits("playback::VideoWidget");
}

Play WindowDriver::play(int position, int timeoutMs, bool settleFirst) {
    control<QListWidget>(m_form, "lbHira")->setCurrentRow(position);
    if (settleFirst)
        settle(200);

    Play play;
    rusage before{}, after{};
    std::map<long, long long> threadsBefore, threadsAfter;
    QEventLoop loop;
    const auto connection = QObject::connect(m_player, &playback::MediaPlayer::notify, &loop, [&] {
        getrusage(RUSAGE_SELF, &after);
        threadsAfter = threadRunTimes();
        play.notifiedNs = monotonicNanos();
        play.notified = true;
        loop.quit();
    });
    // Delivered from the event loop like a click, so that whatever it paints is timed like any paint. The
    // press is timed from now, when the click is queued: whatever the event loop does before it gets to the
    // click (getting playback ready, at a first paint) is waited for by the child who pressed.
    play.pressNs = monotonicNanos();
    QMetaObject::invokeMethod(
        m_button,
        [&] {
            threadsBefore = threadRunTimes();
            getrusage(RUSAGE_SELF, &before);
            m_button->click();
            play.handledNs = monotonicNanos();
        },
        Qt::QueuedConnection);
    QTimer::singleShot(timeoutMs, &loop, &QEventLoop::quit);
    loop.exec();
    QObject::disconnect(connection);
    if (play.notified) {
        play.cpuSeconds = cpuSeconds(after) - cpuSeconds(before);
        play.minorFaults = after.ru_minflt - before.ru_minflt;
        splitByThread(threadsBefore, threadsAfter, play);
    }
    return play;
}

} // namespace bench
