// The reference frames of one clip (see ClipReference.h), printed one per line as "<seconds> <hash>"; or,
// with
// --cpu, the CPU seconds of decoding and scaling the clip in this process, one line per run after one run
// that is not counted (it touches the libraries' code and data for the first time).
// bench_play runs it as a separate process, so that the process it measures holds no FFmpeg of its own.
// Usage: bench_clipframes <clip> <width> <height> <visible x> <visible y> <visible width> <visible height>
//        bench_clipframes --cpu <runs> <clip> <width> <height>

#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>

#include "bench/support/ClipReference.h"

int main(int argc, char* argv[]) {
    const bool cpu = argc == 6 && std::strcmp(argv[1], "--cpu") == 0;
    if (argc != 8 && !cpu) {
        std::fprintf(stderr,
                     "usage: %s <clip> <width> <height> <x> <y> <width> <height>\n"
                     "       %s --cpu <runs> <clip> <width> <height>\n",
                     argv[0], argv[0]);
        return 2;
    }
    const auto number = [&](int i) { return std::atoi(argv[i]); };
    try {
        if (cpu) {
            const QSize size(number(4), number(5));
            bench::decodeAndScaleCpuSeconds(argv[3], size);
            for (int run = 0; run < number(2); ++run)
                std::printf("%.6f\n", bench::decodeAndScaleCpuSeconds(argv[3], size));
            return 0;
        }
        for (const bench::ReferenceFrame& frame : bench::referenceFrames(
                 argv[1], QSize(number(2), number(3)), QRect(number(4), number(5), number(6), number(7))))
            std::printf("%.6f %" PRIu64 "\n", frame.time, frame.hash);
    } catch (const std::exception& error) {
        std::fprintf(stderr, "bench_clipframes: %s\n", error.what());
        return 1;
    }
    return 0;
}
