// Benchmark: start-up, measured from outside. Starts the program and the toolkit's floor (a one-label Qt
// Widgets program) in turn, many times, and takes the time from fork() to the moment the X server has drawn
// the window's first picture: the launcher watches the X server on a connection of its own (ServerPictures.h)
// and takes the first picture drawn into a new window that is not a cleared window. Besides, each program
// reports, through the first-paint probe linked into its unchanged main(), when its first Paint event
// arrived, when that paint was flushed, and when the X server answered a round trip sent after the flush.
// Right after the report, the launcher reads the program's resident and private dirty memory and counts the
// shared objects it has mapped, then asks it to quit, waits until it has exited, and lets the machine rest
// before the next launch, so that each start finds the X server and the CPU quiet. An optional third program
// (the floor with FFmpeg's libraries linked) shows what linking those libraries alone costs; a fourth (the
// floor at the window's size) what the size of the picture alone costs; a fifth (that floor with the window's
// text in its fonts) what drawing that text costs in a program that does nothing else. Prints table rows
// only. Usage: bench_startup <runs> <program> <floor> [<floor with FFmpeg> [<floor at the size> [<… with
// text>]]]

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include "base/MonotonicClock.h"
#include "base/UniqueFd.h"
#include "bench/support/ProcessMemory.h"
#include "bench/support/ServerPictures.h"
#include "bench/support/Stats.h"

namespace {

// How long a start-up may take before the launch counts as failed.
constexpr int kReportTimeoutMs = 30'000;
// Launches of each program before the measured ones: they fill the page cache and font caches.
constexpr int kWarmUpRuns = 3;
// How long a program may take to quit when asked before it is killed.
constexpr int kQuitTimeoutMs = 5'000;
// The rest between one program's exit and the next launch: the X server finishes with the old client and
// the machine settles, as between two starts by a person.
constexpr int kPauseMs = 500;

struct Launch {
    double drawnMs = 0;    // fork() to the X server having drawn the window's first picture
    double paintMs = 0;    // fork() to the window's first Paint event
    double flushedMs = 0;  // fork() to the end of that first paint, the backing store flushed
    double onServerMs = 0; // fork() to the X server having processed that flush (a round trip after it)
    bench::MemoryFigures memory;
    int sharedObjects = 0; // distinct shared objects mapped at the first paint
};

int sharedObjectsOf(pid_t pid) {
    std::ifstream maps("/proc/" + std::to_string(pid) + "/maps");
    std::set<std::string> objects;
    for (std::string line; std::getline(maps, line);) {
        const auto slash = line.find('/');
        if (slash != std::string::npos && line.find(".so", slash) != std::string::npos)
            objects.insert(line.substr(slash));
    }
    return static_cast<int>(objects.size());
}

// Reads the probe's line, or nothing on timeout or when the program ends without reporting.
std::optional<std::string> readReport(int fd) {
    std::string line;
    const long long deadline = base::monotonicNanos() + kReportTimeoutMs * 1'000'000LL;
    while (line.find('\n') == std::string::npos) {
        const long long left = (deadline - base::monotonicNanos()) / 1'000'000;
        pollfd readable{fd, POLLIN, 0};
        if (left <= 0 || ::poll(&readable, 1, static_cast<int>(left)) <= 0)
            return std::nullopt;
        char buffer[128];
        const ssize_t count = ::read(fd, buffer, sizeof buffer);
        if (count < 0 && errno == EINTR)
            continue;
        if (count <= 0)
            return std::nullopt;
        line.append(buffer, static_cast<size_t>(count));
    }
    return line;
}

void sleepMs(int ms) {
    timespec pause{ms / 1000, (ms % 1000) * 1'000'000L};
    while (::nanosleep(&pause, &pause) != 0 && errno == EINTR) {
    }
}

// Waits for child to exit, up to timeoutMs; true when it has been reaped.
bool reapWithin(pid_t child, int timeoutMs) {
    const long long deadline = base::monotonicNanos() + timeoutMs * 1'000'000LL;
    do {
        const pid_t done = ::waitpid(child, nullptr, WNOHANG);
        if (done == child || (done < 0 && errno != EINTR))
            return true;
        sleepMs(5);
    } while (base::monotonicNanos() < deadline);
    return false;
}

// Ends child: it quits by itself once the launcher's end of the socket is shut (the probe sees that); one
// that does not is terminated, then killed. Returns once it has been reaped.
void endChild(pid_t child, base::UniqueFd& socket) {
    socket.reset();
    if (reapWithin(child, kQuitTimeoutMs))
        return;
    std::fprintf(stderr, "bench_startup: a program did not quit when asked; terminating it\n");
    ::kill(child, SIGTERM);
    if (reapWithin(child, kQuitTimeoutMs))
        return;
    ::kill(child, SIGKILL);
    ::waitpid(child, nullptr, 0);
}

std::optional<Launch> launchOnce(const std::string& program) {
    int ends[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0)
        return std::nullopt;
    base::UniqueFd ours(ends[0]);
    base::UniqueFd theirs(ends[1]);
    // Set here, not in the child: between fork and exec only async-signal-safe calls are allowed.
    ::setenv("KT_BENCH_PAINT_FD", std::to_string(theirs.get()).c_str(), 1);

    bench::ServerPictureWatch watch; // every new window from now on
    const long long start = base::monotonicNanos();
    const pid_t child = ::fork();
    if (child < 0)
        return std::nullopt;
    if (child == 0) {
        ::fcntl(ends[1], F_SETFD, 0); // the child's end survives exec
        ::execl(program.c_str(), program.c_str(), static_cast<char*>(nullptr));
        ::_exit(127);
    }
    theirs.reset(); // so that a child that dies unreported ends the read
    const std::optional<std::string> report = readReport(ours.get());
    std::optional<Launch> launch;
    long long paint = 0, flushed = 0, onServer = 0;
    if (report && std::sscanf(report->c_str(), "%lld %lld %lld", &paint, &flushed, &onServer) == 3) {
        const auto since = [start](long long ns) { return static_cast<double>(ns - start) / 1e6; };
        const bench::MemoryFigures memory = bench::readMemory(child);
        const int sharedObjects = sharedObjectsOf(child);
        // The server has drawn the picture before it answered the probe's round trip; its report comes
        // to the watch's own connection at about the same time.
        sleepMs(20);
        const std::vector<bench::ServerPicture> pictures = watch.take();
        const auto drawn = std::find_if(pictures.begin(), pictures.end(),
                                        [](const bench::ServerPicture& picture) { return !picture.uniform; });
        if (drawn != pictures.end())
            launch = Launch{since(drawn->ns), since(paint), since(flushed),
                            since(onServer),  memory,       sharedObjects};
    }
    endChild(child, ours);
    sleepMs(kPauseMs);
    return launch;
}

struct Series {
    std::vector<double> drawnMs, paintMs, flushedMs, onServerMs, residentKiB, privateDirtyKiB, sharedObjects;
    int failures = 0;

    void add(const std::optional<Launch>& launch) {
        if (!launch) {
            ++failures;
            return;
        }
        drawnMs.push_back(launch->drawnMs);
        paintMs.push_back(launch->paintMs);
        flushedMs.push_back(launch->flushedMs);
        onServerMs.push_back(launch->onServerMs);
        residentKiB.push_back(static_cast<double>(launch->memory.residentKiB));
        privateDirtyKiB.push_back(static_cast<double>(launch->memory.privateDirtyKiB));
        sharedObjects.push_back(launch->sharedObjects);
    }
};

std::string ms(double value) {
    return bench::format("%.1f ms", value);
}
std::string mib(double kib) {
    return bench::format("%.1f MiB", kib / 1024.0);
}
std::string ratio(double value, double reference) {
    return bench::format("%.2f", value / reference);
}

} // namespace

int main(int argc, char* argv[]) {
    if (argc < 4 || argc > 7) {
        std::fprintf(stderr,
                     "usage: %s <runs> <program> <floor> [<floor with FFmpeg> [<floor at the window's size> "
                     "[<floor at the window's size with its text>]]]\n",
                     argv[0]);
        return 2;
    }
    const int runs = std::atoi(argv[1]);
    const std::string program = argv[2];
    const std::string floor = argv[3];
    const std::string floorWithFfmpeg = argc >= 5 ? argv[4] : "";
    const std::string floorSized = argc >= 6 ? argv[5] : "";
    const std::string floorWithText = argc >= 7 ? argv[6] : "";

    for (int i = 0; i < kWarmUpRuns; ++i) {
        launchOnce(program);
        launchOnce(floor);
        if (!floorWithFfmpeg.empty())
            launchOnce(floorWithFfmpeg);
        if (!floorSized.empty())
            launchOnce(floorSized);
        if (!floorWithText.empty())
            launchOnce(floorWithText);
    }
    Series app, base, linked, sized, texted;
    for (int i = 0; i < runs; ++i) {
        // Alternating which one goes first spreads any drift of the machine's load evenly over both.
        if (i % 2 == 0) {
            app.add(launchOnce(program));
            base.add(launchOnce(floor));
        } else {
            base.add(launchOnce(floor));
            app.add(launchOnce(program));
        }
        if (!floorWithFfmpeg.empty())
            linked.add(launchOnce(floorWithFfmpeg));
        if (!floorSized.empty())
            sized.add(launchOnce(floorSized));
        if (!floorWithText.empty())
            texted.add(launchOnce(floorWithText));
    }
    if (app.drawnMs.empty() || base.drawnMs.empty()) {
        std::fprintf(stderr, "bench_startup: no launch reported its first paint\n");
        return 1;
    }

    using bench::format, bench::median, bench::percentile, bench::printRow;
    const std::string n = std::to_string(app.drawnMs.size());
    const auto compare = [&](const std::string& figure, const std::vector<double>& ours,
                             const std::vector<double>& floor, double p, const std::string& goal = {},
                             const std::string& floorName = "floor") {
        const double value = p == 50 ? median(ours) : percentile(ours, p);
        const double reference = p == 50 ? median(floor) : percentile(floor, p);
        printRow(figure, ms(value), ms(reference) + " (" + floorName + ")", ratio(value, reference), goal);
    };
    compare("Start-up: process start → the window's first picture drawn by the X server (its DAMAGE report, "
            "read back), median of " +
                n + ", a pause between launches",
            app.drawnMs, base.drawnMs, 50, "≤ 1.10 × floor");
    compare("Start-up: process start → the window's first picture drawn by the X server, 95th percentile",
            app.drawnMs, base.drawnMs, 95);
    compare(
        "Start-up: process start → the first paint flushed, then an X round trip answered (the probe in the "
        "program), median",
        app.onServerMs, base.onServerMs, 50);
    compare("Start-up: process start → the window's first Paint event arrives, median", app.paintMs,
            base.paintMs, 50);
    compare("Start-up: process start → the first paint finished and flushed, median", app.flushedMs,
            base.flushedMs, 50);
    printRow("Memory right after the first picture (the video libraries may be loading meanwhile): resident",
             mib(median(app.residentKiB)), mib(median(base.residentKiB)) + " (floor)",
             ratio(median(app.residentKiB), median(base.residentKiB)));
    printRow("Memory right after the first picture: private dirty", mib(median(app.privateDirtyKiB)),
             mib(median(base.privateDirtyKiB)) + " (floor)",
             ratio(median(app.privateDirtyKiB), median(base.privateDirtyKiB)));
    printRow("Start-up: shared objects mapped right after the first picture",
             format("%.0f", median(app.sharedObjects)), format("%.0f (floor)", median(base.sharedObjects)));
    if (!linked.drawnMs.empty()) {
        compare("Start-up, for comparison: the floor with FFmpeg's libraries linked (" +
                    format("%.0f", median(linked.sharedObjects)) +
                    " shared objects), to its first picture drawn by the X server, median",
                linked.drawnMs, base.drawnMs, 50);
        printRow("Memory, for comparison: the floor with FFmpeg's libraries linked, resident / private dirty",
                 mib(median(linked.residentKiB)) + " / " + mib(median(linked.privateDirtyKiB)),
                 mib(median(base.residentKiB)) + " / " + mib(median(base.privateDirtyKiB)) + " (floor)");
    }
    if (!sized.drawnMs.empty()) {
        compare("Start-up, for comparison: the floor with a window of the program's size (643 × 567), to its "
                "first picture drawn by the X server, median",
                sized.drawnMs, base.drawnMs, 50);
        compare("Start-up, for comparison: the program against that floor of its size, to the first picture "
                "drawn "
                "by the X server, median",
                app.drawnMs, sized.drawnMs, 50, {}, "floor of that size");
        printRow("Start-up, for comparison: the floor of the program's size, first Paint event → first "
                 "picture drawn by the "
                 "X server, median",
                 ms(median(sized.drawnMs) - median(sized.paintMs)),
                 ms(median(base.drawnMs) - median(base.paintMs)) + " (floor)");
    }
    if (!texted.drawnMs.empty()) {
        compare(
            "Start-up, for comparison: the floor of the program's size with the window's text in its fonts "
            "(the 81 list labels, the captions), to its first picture drawn by the X server, median",
            texted.drawnMs, base.drawnMs, 50);
        compare(
            "Start-up, for comparison: the program against that floor with its text, to the first picture "
            "drawn by the X server, median",
            app.drawnMs, texted.drawnMs, 50, {}, "floor with the window's text");
    }
    const int failures = app.failures + base.failures + linked.failures + sized.failures + texted.failures;
    if (failures > 0)
        std::fprintf(stderr, "bench_startup: %d launches did not report\n", failures);
    return 0;
}
