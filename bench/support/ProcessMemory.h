#pragma once
// What the kernel says about a process's memory: /proc/<pid>/status and /proc/<pid>/smaps_rollup, and the
// one mapping of this process that holds a given address (/proc/self/smaps).

#include <cstdint>
#include <optional>
#include <string>

#include <sys/types.h>

namespace bench {

struct MemoryFigures {
    long residentKiB = -1;     // VmRSS
    long peakResidentKiB = -1; // VmHWM: the largest VmRSS since the process started
    long privateDirtyKiB = -1; // Private_Dirty summed over all mappings: memory only this process holds
};

// Figures of process pid (0: this process); -1 where the kernel would not say.
MemoryFigures readMemory(pid_t pid = 0);

struct Mapping {
    std::uintptr_t start = 0;
    std::uintptr_t end = 0;
    std::string permissions; // e.g. "r--p"
    std::string name;        // the file mapped, or "[heap]", or empty for anonymous memory
    long residentKiB = 0;
    long privateDirtyKiB = 0;
};

// The mapping of this process that contains address, or nothing when none does.
std::optional<Mapping> mappingContaining(const void* address);

// This process's resident memory by what is mapped.
struct ResidentByKind {
    long anonymousKiB = 0; // heap, stacks and other anonymous memory
    long librariesKiB = 0; // shared objects (*.so*)
    long fontsKiB = 0;     // font files
    long programKiB = 0;   // the executable's own image
    long otherKiB = 0;     // shared memory (e.g. with the X server) and any other file
};
ResidentByKind residentByKind();

} // namespace bench
