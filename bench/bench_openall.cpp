// Benchmark: the cost of opening all clips at start-up, in time and in memory the process must own.
// Prints figures only; the goal is well under 1 ms and well under 100 KB of private dirty memory.

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "catalogue/Catalogue.h"
#include "clips/ClipTable.h"
#include "clips/ResourceDirectory.h"

namespace {

// The process's private dirty memory in KiB, from the kernel's summary of its mappings.
long privateDirtyKiB() {
    std::ifstream rollup("/proc/self/smaps_rollup");
    long total = 0;
    for (std::string line; std::getline(rollup, line);)
        if (line.starts_with("Private_Dirty:"))
            total += std::stol(line.substr(14));
    return total;
}

} // namespace

int main() {
    using Clock = std::chrono::steady_clock;

    // The first open in a fresh process is the one a user waits for.
    const long dirtyBefore = privateDirtyKiB();
    const auto start = Clock::now();
    clips::ClipTable first;
    first.openAll(clips::embeddedClips());
    const double firstMicros = std::chrono::duration<double, std::micro>(Clock::now() - start).count();
    const long dirtyAfter = privateDirtyKiB();

    std::size_t totalBytes = 0;
    for (int i = 1; i <= catalogue::RSMaxNum; ++i)
        totalBytes += first.stream(i).size();

    std::vector<double> runs;
    for (int i = 0; i < 1000; ++i) {
        clips::ClipTable table;
        const auto t0 = Clock::now();
        table.openAll(clips::embeddedClips());
        runs.push_back(std::chrono::duration<double, std::micro>(Clock::now() - t0).count());
    }
    std::ranges::sort(runs);

    std::printf("clips embedded:               %d (%.1f MB)\n", catalogue::RSMaxNum, totalBytes / 1e6);
    std::printf("open all, first call:         %.1f us\n", firstMicros);
    std::printf("open all, median of 1000:     %.2f us (p95 %.2f us)\n", runs[runs.size() / 2],
                runs[runs.size() * 95 / 100]);
    std::printf("private dirty growth:         %ld KiB\n", dirtyAfter - dirtyBefore);
    return 0;
}
