#pragma once
// The CPU time the X server the benchmarks draw on has used, so that a play's cost includes what the server
// spends drawing it. The server is the Xvfb process serving $DISPLAY (bench/run starts a private one, which
// no other client uses).

#include <sys/types.h>

namespace bench {

// The Xvfb serving $DISPLAY, or 0 when there is none (another X server, or no display).
pid_t xServerPid();
// Seconds the process's threads have run so far (the scheduler's own count, in nanoseconds, from
// /proc/<pid>/task/*/schedstat); NaN when it cannot be read.
double processCpuSeconds(pid_t pid);

} // namespace bench
