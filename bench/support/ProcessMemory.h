#pragma once
// What the kernel says about a process's memory: /proc/<pid>/status and /proc/<pid>/smaps_rollup, and the
// one mapping of this process that holds a given address (/proc/self/smaps).

#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include <sys/types.h>

namespace bench {

struct MemoryFigures {
    long residentKiB = -1;     // VmRSS
    long peakResidentKiB = -1; // VmHWM: the largest VmRSS since the process started
    long privateDirtyKiB = -1; // Private_Dirty summed over all mappings: memory only this process holds
    long privateKiB = -1;      // Private_Clean + Private_Dirty: all the memory no other process shares
    long pssKiB = -1;          // Pss: resident memory with each shared page divided among its sharers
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

// This process's private dirty memory (what no other process shares, and what it has written) by what holds
// it, largest first: the heap, the other anonymous memory (thread arenas, stacks, the toolkit's and the
// libraries' own blocks), the picture buffers (memfd), memory shared with the X server (System V), the shared
// objects' written data (relocations, globals), the program's own, fonts, the rest.
struct MemoryPart {
    std::string name;
    long kiB = 0;
    int mappings = 0;
};
std::vector<MemoryPart> privateDirtyByPart();

// The resident memory (or another of smaps' figures: field) of the shared objects this process maps, in
// groups by who needs them.
struct LibraryGroup {
    std::string name;
    long residentKiB = 0; // the figure asked for
    int objects = 0;
};
// Qt; FFmpeg's own libraries; the codecs, formats and other libraries only FFmpeg's libraries link; the C and
// C++ runtime; X and graphics; text and fonts; the rest. A library counts for the first group whose names
// it matches; "only FFmpeg's" are those not mapped in ffmpegFree (the names mapped by a process that never
// loaded FFmpeg, e.g. from librariesMapped() before the preload).
std::vector<LibraryGroup> residentByLibraryGroup(const std::set<std::string>& ffmpegFree,
                                                 std::string_view field = "Rss");
// The shared objects this process maps now, by path.
std::set<std::string> librariesMapped();

} // namespace bench
