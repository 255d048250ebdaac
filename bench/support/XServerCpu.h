#pragma once
// The CPU time the X server the benchmarks draw on has used, so that a play's cost includes what the server
// spends drawing it. The server is the Xvfb process serving $DISPLAY (bench/run starts a private one, which
// no other client uses).

#include <sys/types.h>

namespace bench {

// The Xvfb serving $DISPLAY, or 0 when there is none (another X server, or no display).
pid_t xServerPid();
// User + system seconds the process has used so far (from /proc/<pid>/stat); NaN when it cannot be read.
double processCpuSeconds(pid_t pid);

} // namespace bench
