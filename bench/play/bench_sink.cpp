// Benchmark: what going past Qt's backing store saves. The same clips are played by two media devices in
// one process, alternately: one whose sink puts pictures straight to the X window (the program's), one that
// always paints through Qt. Each play's CPU is the process's (all threads) and the X server's together, the
// X server found as the Xvfb serving $DISPLAY. Prints table rows only. Needs an X server on a local socket.

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include <dirent.h>
#include <sys/resource.h>
#include <unistd.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QSignalSpy>
#include <QWidget>
#include <QWindow>

#include "bench/support/Stats.h"
#include "catalogue/Catalogue.h"
#include "clips/ResourceDirectory.h"
#include "playback/MediaDevice.h"
#include "playback/WidgetSink.h"

namespace {

constexpr int kPlaysPerClip = 6;
const std::vector<const char*> kClips{"KAhira", "BOhira"};

double selfCpuSeconds() {
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// The pid of the Xvfb serving display ":N", or 0.
pid_t xServerPid() {
    const std::string display = std::getenv("DISPLAY") ? std::getenv("DISPLAY") : "";
    DIR* proc = ::opendir("/proc");
    pid_t found = 0;
    while (dirent* entry = proc ? ::readdir(proc) : nullptr) {
        const pid_t pid = static_cast<pid_t>(std::atoi(entry->d_name));
        if (pid <= 0)
            continue;
        std::ifstream file("/proc/" + std::to_string(pid) + "/cmdline");
        std::string arguments((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
        std::vector<std::string> words;
        for (std::size_t start = 0; start < arguments.size();) {
            const std::size_t end = arguments.find('\0', start);
            words.push_back(arguments.substr(start, end - start));
            start = end == std::string::npos ? arguments.size() : end + 1;
        }
        if (words.size() >= 2 && words[0].find("Xvfb") != std::string::npos && words[1] == display)
            found = pid;
    }
    if (proc)
        ::closedir(proc);
    return found;
}

// User + system seconds of a process, from /proc/<pid>/stat.
double processCpuSeconds(pid_t pid) {
    std::ifstream file("/proc/" + std::to_string(pid) + "/stat");
    std::string stat((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    const std::size_t afterName = stat.rfind(')');
    if (afterName == std::string::npos)
        return NAN;
    // Fields after the name: state is 3rd; utime and stime are the 14th and 15th of the whole line.
    std::istringstream fields(stat.substr(afterName + 2));
    std::string field;
    double utime = 0, stime = 0;
    for (int i = 3; i <= 15 && fields >> field; ++i) {
        if (i == 14)
            utime = std::stod(field);
        if (i == 15)
            stime = std::stod(field);
    }
    return (utime + stime) / static_cast<double>(::sysconf(_SC_CLK_TCK));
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

// One play of clip in device, drawn at half the clip's size in window: its CPU, the program's and the
// X server's.
Cost play(playback::MediaDevice& device, QWidget& window, const std::string& clip, pid_t server) {
    device.open(QString::fromStdString(clip));
    device.setDisplayWindow(&window);
    const QRect frame = device.where();
    device.put(QRect(0, 0, frame.width() / 2, frame.height() / 2));
    QSignalSpy notified(&device, &playback::MediaDevice::notified);
    const double program = selfCpuSeconds();
    const double x = processCpuSeconds(server);
    device.play();
    if (!notified.wait(30000))
        throw std::runtime_error("a play did not end");
    Cost cost{selfCpuSeconds() - program, processCpuSeconds(server) - x};
    device.close();
    return cost;
}

} // namespace

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    const pid_t server = xServerPid();
    if (server == 0) {
        std::fprintf(stderr, "bench_sink: no Xvfb serving $DISPLAY\n");
        return 1;
    }
    QWidget window;
    window.resize(520, 360);
    window.show();
    while (!window.windowHandle() || !window.windowHandle()->isExposed())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    playback::MediaDevice direct;
    playback::MediaDevice painting(
        nullptr, {}, std::make_unique<playback::WidgetSink>(playback::WidgetSink::Presenting::Painting));
    const std::string loadBefore = load();
    double directTotal = 0, paintingTotal = 0;
    std::string perClip;
    for (const char* key : kClips) {
        const auto bytes = clips::embeddedClips().find(key);
        if (!bytes)
            throw std::runtime_error(std::string("no clip ") + key);
        const std::string clip = std::string("sink-") + key + ".wmv";
        std::ofstream(clip, std::ios::binary | std::ios::trunc)
            .write(reinterpret_cast<const char*>(bytes->data()), static_cast<std::streamsize>(bytes->size()));
        play(direct, window, clip, server); // the libraries and both paths warmed up first
        play(painting, window, clip, server);
        std::vector<double> directPlays, paintingPlays, directServer, paintingServer;
        for (int i = 0; i < kPlaysPerClip; ++i) {
            const Cost a = play(direct, window, clip, server);
            const Cost b = play(painting, window, clip, server);
            directPlays.push_back(a.program + a.server);
            directServer.push_back(a.server);
            paintingPlays.push_back(b.program + b.server);
            paintingServer.push_back(b.server);
        }
        directTotal += bench::median(directPlays);
        paintingTotal += bench::median(paintingPlays);
        char line[256];
        std::snprintf(line, sizeof line, "%s %.0f / %.0f ms (X server %.0f / %.0f)", key,
                      bench::median(directPlays) * 1e3, bench::median(paintingPlays) * 1e3,
                      bench::median(directServer) * 1e3, bench::median(paintingServer) * 1e3);
        perClip += (perClip.empty() ? "" : "; ") + std::string(line);
        std::remove(clip.c_str());
    }
    std::printf(
        "| Play: CPU of a play, program and X server together, pictures put past the backing store / "
        "painted through Qt, alternating in one process, median of %d plays each (%s); load %s before, "
        "%s after | %.0f ms | %.0f ms (painted) | %.2f | direct kept only if ≤ 0.80 |\n",
        kPlaysPerClip, perClip.c_str(), loadBefore.c_str(), load().c_str(), directTotal * 1e3,
        paintingTotal * 1e3, directTotal / paintingTotal);
    return 0;
}
