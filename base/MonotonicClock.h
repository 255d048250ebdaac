#pragma once
// The one clock for timestamps that cross process boundaries: CLOCK_MONOTONIC, in nanoseconds. A time read
// in one process can be compared with one read in another on the same machine (a start-up probe and its
// launcher, a test and the window processes it drives).

#include <cstdint>
#include <ctime>

namespace base {

// Nanoseconds since an arbitrary moment (the machine's boot); never jumps with the wall clock.
inline std::int64_t monotonicNanos() {
    timespec now{};
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<std::int64_t>(now.tv_sec) * 1'000'000'000 + now.tv_nsec;
}

} // namespace base
