// Benchmark: start-up, measured from outside. Starts the program and the toolkit's floor (a one-label Qt
// Widgets program) in turn, many times, and takes the time from fork() to the first Paint event of each one's
// window, which each reports through the first-paint probe linked into its unchanged main(). Right after the
// report, the launcher reads the program's resident and private dirty memory and counts the shared objects it
// has mapped, then kills it. An optional third program (the floor with FFmpeg's libraries linked) shows what
// linking those libraries alone costs. Prints table rows only.
// Usage: bench_startup <runs> <program> <floor> [<floor with FFmpeg>]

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
#include <sys/wait.h>
#include <unistd.h>

#include "base/MonotonicClock.h"
#include "base/UniqueFd.h"
#include "bench/support/ProcessMemory.h"
#include "bench/support/Stats.h"

namespace {

// How long a start-up may take before the launch counts as failed.
constexpr int kReportTimeoutMs = 30'000;
// Launches of each program before the measured ones: they fill the page cache and font caches.
constexpr int kWarmUpRuns = 3;

struct Launch {
    double paintMs = 0;   // fork() to the window's first Paint event
    double paintedMs = 0; // fork() to the end of that first paint, flushed to the screen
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

std::optional<Launch> launchOnce(const std::string& program) {
    int ends[2];
    if (::pipe2(ends, O_CLOEXEC) != 0)
        return std::nullopt;
    base::UniqueFd readEnd(ends[0]);
    base::UniqueFd writeEnd(ends[1]);
    // Set here, not in the child: between fork and exec only async-signal-safe calls are allowed.
    ::setenv("KT_BENCH_PAINT_FD", std::to_string(writeEnd.get()).c_str(), 1);

    const long long start = base::monotonicNanos();
    const pid_t child = ::fork();
    if (child < 0)
        return std::nullopt;
    if (child == 0) {
        ::fcntl(ends[1], F_SETFD, 0); // the write end survives exec
        ::execl(program.c_str(), program.c_str(), static_cast<char*>(nullptr));
        ::_exit(127);
    }
    writeEnd.reset(); // so that a child that dies unreported ends the read
    const std::optional<std::string> report = readReport(readEnd.get());
    std::optional<Launch> launch;
    long long paint = 0, painted = 0;
    if (report && std::sscanf(report->c_str(), "%lld %lld", &paint, &painted) == 2) {
        launch = Launch{static_cast<double>(paint - start) / 1e6, static_cast<double>(painted - start) / 1e6,
                        bench::readMemory(child), sharedObjectsOf(child)};
    }
    ::kill(child, SIGKILL);
    ::waitpid(child, nullptr, 0);
    return launch;
}

struct Series {
    std::vector<double> paintMs, paintedMs, residentKiB, privateDirtyKiB, sharedObjects;
    int failures = 0;

    void add(const std::optional<Launch>& launch) {
        if (!launch) {
            ++failures;
            return;
        }
        paintMs.push_back(launch->paintMs);
        paintedMs.push_back(launch->paintedMs);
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
    if (argc != 4 && argc != 5) {
        std::fprintf(stderr, "usage: %s <runs> <program> <floor> [<floor with FFmpeg>]\n", argv[0]);
        return 2;
    }
    const int runs = std::atoi(argv[1]);
    const std::string program = argv[2];
    const std::string floor = argv[3];
    const std::string floorWithFfmpeg = argc == 5 ? argv[4] : "";

    for (int i = 0; i < kWarmUpRuns; ++i) {
        launchOnce(program);
        launchOnce(floor);
        if (!floorWithFfmpeg.empty())
            launchOnce(floorWithFfmpeg);
    }
    Series app, base, linked;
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
    }
    if (app.paintMs.empty() || base.paintMs.empty()) {
        std::fprintf(stderr, "bench_startup: no launch reported its first paint\n");
        return 1;
    }

    using bench::format, bench::median, bench::percentile, bench::printRow;
    const std::string n = std::to_string(app.paintMs.size());
    printRow("Start-up: process start → first paint of the window, median of " + n, ms(median(app.paintMs)),
             ms(median(base.paintMs)) + " (floor)", ratio(median(app.paintMs), median(base.paintMs)),
             "≤ 1.15 × floor");
    printRow("Start-up: process start → first paint, 95th percentile", ms(percentile(app.paintMs, 95)),
             ms(percentile(base.paintMs, 95)) + " (floor)",
             ratio(percentile(app.paintMs, 95), percentile(base.paintMs, 95)));
    printRow("Start-up: process start → first paint finished and flushed, median", ms(median(app.paintedMs)),
             ms(median(base.paintedMs)) + " (floor)", ratio(median(app.paintedMs), median(base.paintedMs)));
    printRow("Memory after start-up (at first paint): resident", mib(median(app.residentKiB)),
             mib(median(base.residentKiB)) + " (floor)",
             ratio(median(app.residentKiB), median(base.residentKiB)));
    printRow("Memory after start-up (at first paint): private dirty", mib(median(app.privateDirtyKiB)),
             mib(median(base.privateDirtyKiB)) + " (floor)",
             ratio(median(app.privateDirtyKiB), median(base.privateDirtyKiB)));
    printRow("Start-up: shared objects mapped at the first paint", format("%.0f", median(app.sharedObjects)),
             format("%.0f (floor)", median(base.sharedObjects)));
    if (!linked.paintMs.empty()) {
        printRow("Start-up, for comparison: the floor with FFmpeg's libraries linked (" +
                     format("%.0f", median(linked.sharedObjects)) + " shared objects), median",
                 ms(median(linked.paintMs)), ms(median(base.paintMs)) + " (floor)",
                 ratio(median(linked.paintMs), median(base.paintMs)));
        printRow("Memory, for comparison: the floor with FFmpeg's libraries linked, resident / private dirty",
                 mib(median(linked.residentKiB)) + " / " + mib(median(linked.privateDirtyKiB)),
                 mib(median(base.residentKiB)) + " / " + mib(median(base.privateDirtyKiB)) + " (floor)");
    }
    if (app.failures + base.failures + linked.failures > 0)
        std::fprintf(stderr, "bench_startup: %d launches did not report\n",
                     app.failures + base.failures + linked.failures);
    return 0;
}
