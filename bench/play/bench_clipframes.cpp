// The reference frames of one clip (see ClipReference.h), printed one per line as "<seconds> <hash>".
// bench_play runs it as a separate process, so that the process it measures holds no FFmpeg of its own.
// Usage: bench_clipframes <clip> <width> <height> <visible x> <visible y> <visible width> <visible height>

#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <exception>

#include "bench/support/ClipReference.h"

int main(int argc, char* argv[]) {
    if (argc != 8) {
        std::fprintf(stderr, "usage: %s <clip> <width> <height> <x> <y> <width> <height>\n", argv[0]);
        return 2;
    }
    const auto number = [&](int i) { return std::atoi(argv[i]); };
    try {
        for (const bench::ReferenceFrame& frame : bench::referenceFrames(
                 argv[1], QSize(number(2), number(3)), QRect(number(4), number(5), number(6), number(7))))
            std::printf("%.6f %" PRIu64 "\n", frame.time, frame.hash);
    } catch (const std::exception& error) {
        std::fprintf(stderr, "bench_clipframes: %s\n", error.what());
        return 1;
    }
    return 0;
}
