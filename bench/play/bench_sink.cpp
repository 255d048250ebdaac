// Benchmark: what putting pictures on the presenter's own X window saves. The same clips are played by two
// media devices in one process, alternately: one through the X sink (pictures put from the presenter's
// thread with MIT-SHM), one through the widget sink (painted through Qt's backing store). Each play's CPU is
// the process's (all threads) and the X server's together, the X server found as the Xvfb serving $DISPLAY.
// Prints one table row. Needs an X server on a local socket.

#include <cstdio>
#include <fstream>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include <sys/resource.h>

#include <QApplication>
#include <QSignalSpy>
#include <QWidget>
#include <QWindow>

#include "bench/support/Stats.h"
#include "bench/support/XServerCpu.h"
#include "clips/ResourceDirectory.h"
#include "playback/MediaDevice.h"
#include "playback/WidgetSink.h"
#include "playback/XcbSink.h"

namespace {

constexpr int kPlaysPerClip = 8;
const std::vector<const char*> kClips{"KAhira", "BOhira"};

double selfCpuSeconds() {
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

std::string load() {
    std::ifstream file("/proc/loadavg");
    std::string one, five, fifteen;
    file >> one >> five >> fifteen;
    return one + " " + five + " " + fifteen;
}

struct Cost {
    double program = 0;
    double server = 0;
};

// One play of clip in device, drawn at half the clip's size in window, as the panel does.
Cost play(playback::MediaDevice& device, QWidget& window, const std::string& clip, pid_t server) {
    device.open(QString::fromStdString(clip));
    device.setDisplayWindow(&window);
    const QRect frame = device.where();
    device.put(QRect(0, 0, frame.width() / 2, frame.height() / 2));
    QSignalSpy notified(&device, &playback::MediaDevice::notified);
    const double program = selfCpuSeconds();
    const double x = bench::processCpuSeconds(server);
    device.play();
    if (!notified.wait(30000))
        throw std::runtime_error("a play did not end");
    Cost cost{selfCpuSeconds() - program, bench::processCpuSeconds(server) - x};
    device.close();
    return cost;
}

} // namespace

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    const pid_t server = bench::xServerPid();
    if (server == 0) {
        std::fprintf(stderr, "bench_sink: no Xvfb serving $DISPLAY\n");
        return 1;
    }
    QWidget directWindow, paintedWindow;
    for (QWidget* window : {&directWindow, &paintedWindow}) {
        window->resize(520, 360);
        window->show();
        while (!window->windowHandle() || !window->windowHandle()->isExposed())
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    }
    auto xSink = std::make_unique<playback::XcbSink>();
    const playback::XcbSink* direct = xSink.get();
    playback::MediaDevice directDevice(nullptr, {}, std::move(xSink));
    playback::MediaDevice paintedDevice(nullptr, {}, std::make_unique<playback::WidgetSink>());
    const std::string loadBefore = load();
    double directTotal = 0, paintedTotal = 0, directServerTotal = 0, paintedServerTotal = 0;
    std::string perClip;
    for (const char* key : kClips) {
        const auto bytes = clips::embeddedClips().find(key);
        if (!bytes)
            throw std::runtime_error(std::string("no clip ") + key);
        const std::string clip = std::string("sink-") + key + ".wmv";
        std::ofstream(clip, std::ios::binary | std::ios::trunc)
            .write(reinterpret_cast<const char*>(bytes->data()), static_cast<std::streamsize>(bytes->size()));
        play(directDevice, directWindow, clip, server); // the libraries and both paths warmed up first
        play(paintedDevice, paintedWindow, clip, server);
        std::vector<double> directPlays, paintedPlays, directServer, paintedServer;
        for (int i = 0; i < kPlaysPerClip; ++i) {
            const std::uint64_t putsBefore = direct->directPuts();
            const Cost a = play(directDevice, directWindow, clip, server);
            if (direct->directPuts() == putsBefore)
                throw std::runtime_error("the X sink put nothing: it fell back to painting");
            const Cost b = play(paintedDevice, paintedWindow, clip, server);
            directPlays.push_back(a.program + a.server);
            directServer.push_back(a.server);
            paintedPlays.push_back(b.program + b.server);
            paintedServer.push_back(b.server);
        }
        directTotal += bench::median(directPlays);
        paintedTotal += bench::median(paintedPlays);
        directServerTotal += bench::median(directServer);
        paintedServerTotal += bench::median(paintedServer);
        char line[256];
        std::snprintf(line, sizeof line, "%s %.0f / %.0f ms (X server %.0f / %.0f)", key,
                      bench::median(directPlays) * 1e3, bench::median(paintedPlays) * 1e3,
                      bench::median(directServer) * 1e3, bench::median(paintedServer) * 1e3);
        perClip += (perClip.empty() ? "" : "; ") + std::string(line);
        std::remove(clip.c_str());
    }
    std::printf("| Play: CPU of a play, program and X server together, X sink / widget sink, alternating in one "
                "process, sums of the medians of %d plays each (%s); X server alone %.0f / %.0f ms; load %s "
                "before, %s after | %.0f ms | %.0f ms (widget sink) | %.2f | X sink kept only if ≤ 0.80 |\n",
                kPlaysPerClip, perClip.c_str(), directServerTotal * 1e3, paintedServerTotal * 1e3,
                loadBefore.c_str(), load().c_str(), directTotal * 1e3, paintedTotal * 1e3,
                directTotal / paintedTotal);
    return 0;
}
