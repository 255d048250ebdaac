#include "bench/support/ProcessMemory.h"

#include <fstream>
#include <sstream>
#include <string_view>

namespace bench {
namespace {

std::string procPath(pid_t pid, const char* file) {
    return (pid == 0 ? std::string("/proc/self/") : "/proc/" + std::to_string(pid) + "/") + file;
}

// The number after "<key>:" on a line of /proc's "Key:   123 kB" files, or nothing if the line has another key.
std::optional<long> valueOf(std::string_view line, std::string_view key) {
    if (!line.starts_with(key) || line.size() <= key.size() || line[key.size()] != ':')
        return std::nullopt;
    return std::stol(std::string(line.substr(key.size() + 1)));
}

} // namespace

MemoryFigures readMemory(pid_t pid) {
    MemoryFigures figures;
    std::ifstream status(procPath(pid, "status"));
    for (std::string line; std::getline(status, line);) {
        if (const auto value = valueOf(line, "VmRSS"))
            figures.residentKiB = *value;
        else if (const auto value = valueOf(line, "VmHWM"))
            figures.peakResidentKiB = *value;
    }
    std::ifstream rollup(procPath(pid, "smaps_rollup"));
    for (std::string line; std::getline(rollup, line);)
        if (const auto value = valueOf(line, "Private_Dirty"))
            figures.privateDirtyKiB = *value;
    return figures;
}

std::optional<Mapping> mappingContaining(const void* address) {
    const auto wanted = reinterpret_cast<std::uintptr_t>(address);
    std::ifstream smaps("/proc/self/smaps");
    std::optional<Mapping> found;
    for (std::string line; std::getline(smaps, line);) {
        // A mapping's header line starts with its range "start-end"; its detail lines start with a key.
        const auto dash = line.find('-');
        const auto space = line.find(' ');
        const bool header = dash != std::string::npos && space != std::string::npos && dash < space &&
                            line.find(':') > space;
        if (header) {
            if (found)
                return found; // its details are complete
            std::istringstream fields(line);
            std::string range, permissions, offset, device, inode, name;
            fields >> range >> permissions >> offset >> device >> inode;
            std::getline(fields >> std::ws, name);
            const std::uintptr_t start = std::stoull(range.substr(0, dash), nullptr, 16);
            const std::uintptr_t end = std::stoull(range.substr(dash + 1), nullptr, 16);
            if (wanted >= start && wanted < end)
                found = Mapping{start, end, permissions, name, 0, 0};
        } else if (found) {
            if (const auto value = valueOf(line, "Rss"))
                found->residentKiB = *value;
            else if (const auto value = valueOf(line, "Private_Dirty"))
                found->privateDirtyKiB = *value;
        }
    }
    return found;
}

} // namespace bench
