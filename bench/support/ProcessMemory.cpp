/*
 * Turns the kernel's text files under /proc into memory figures in KiB: totals for one process
 * and, for the calling process, breakdowns of its mappings. The functions that break smaps down
 * share one pattern: a header line chooses where the numbers go, and the detail lines below it
 * count there until the next header. They therefore depend on the file's line order. The paths
 * librariesMapped returns have the form residentByLibraryGroup looks up in ffmpegFree. Each call
 * reads the files afresh and keeps nothing for the next one.
 */
#include "bench/support/ProcessMemory.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string_view>

namespace bench {
namespace {

// A pid of 0 means the calling process: (0, "status") gives /proc/self/status, (42, "status")
// gives /proc/42/status.
std::string procPath(pid_t pid, const char* file) {
    return (pid == 0 ? std::string("/proc/self/") : "/proc/" + std::to_string(pid) + "/") + file;
}

// The number after "<key>:" on a line of /proc's "Key:   123 kB" files, or nothing if the line has another
// key.
std::optional<long> valueOf(std::string_view line, std::string_view key) {
    // The colon must follow the key directly, so that "Pss" does not also match a line such as
    // "Pss_Dirty: 8 kB". The size test comes first and keeps the index inside the line.
    if (!line.starts_with(key) || line.size() <= key.size() || line[key.size()] != ':')
        return std::nullopt;
    // std::stol skips the padding and stops at the unit: "VmRSS:   5120 kB" gives 5120. It throws
    // if no number follows the colon.
    return std::stol(std::string(line.substr(key.size() + 1)));
}

} // namespace

// A figure whose line is not found, or whose file cannot be opened, keeps the initial value it has
// in MemoryFigures; nothing is thrown for it.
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
    // -1 marks "not read", which a real count of 0 KiB must not be confused with.
    long privateClean = -1;
    for (std::string line; std::getline(rollup, line);) {
        if (const auto value = valueOf(line, "Private_Dirty"))
            figures.privateDirtyKiB = *value;
        else if (const auto clean = valueOf(line, "Private_Clean"))
            privateClean = *clean;
        else if (const auto pss = valueOf(line, "Pss"))
            figures.pssKiB = *pss;
    }
    // The sum is formed only when both halves were read, so a partial figure never passes for the
    // whole.
    if (privateClean >= 0 && figures.privateDirtyKiB >= 0)
        figures.privateKiB = privateClean + figures.privateDirtyKiB;
    return figures;
}

namespace {

// The header line of a mapping in /proc/<pid>/smaps starts with its range "start-end"; a detail line with a
// key.
bool isMappingHeader(const std::string& line) {
    const auto dash = line.find('-');
    const auto space = line.find(' ');
    // In "7f00-7f80 r-xp 0 08:01 12 /a" the dash is at 4, the first space at 9 and the first
    // colon, the device's, at 19: a header. "Rss:   12 kB" has no dash, and a detail line's colon
    // stands before its first space.
    return dash != std::string::npos && space != std::string::npos && dash < space && line.find(':') > space;
}

// The file name of a mapping's header line, or empty for anonymous memory.
std::string mappingName(const std::string& line) {
    std::istringstream fields(line);
    std::string range, permissions, offset, device, inode, name;
    fields >> range >> permissions >> offset >> device >> inode;
    // Takes the rest of the line rather than one more field, because a path may contain spaces.
    // With nothing after the inode the name stays empty.
    std::getline(fields >> std::ws, name);
    return name;
}

} // namespace

ResidentByKind residentByKind() {
    const std::string program = std::filesystem::read_symlink("/proc/self/exe").string();
    ResidentByKind kinds;
    // Points at the sum that the current mapping's Rss goes to; it is valid from the start, even
    // before a header has been seen.
    long* current = &kinds.anonymousKiB;
    std::ifstream smaps("/proc/self/smaps");
    for (std::string line; std::getline(smaps, line);) {
        if (isMappingHeader(line)) {
            const std::string name = mappingName(line);
            const auto endsWith = [&](std::string_view suffix) { return name.ends_with(suffix); };
            // Bracketed names such as [heap] and [stack] are not files and count as anonymous. The
            // program is tested before ".so", so its own path decides first.
            if (name.empty() || name.starts_with('['))
                current = &kinds.anonymousKiB;
            else if (name == program)
                current = &kinds.programKiB;
            else if (name.find(".so") != std::string::npos)
                current = &kinds.librariesKiB;
            else if (endsWith(".ttf") || endsWith(".otf") || endsWith(".ttc") || endsWith(".pfb"))
                current = &kinds.fontsKiB;
            else
                current = &kinds.otherKiB;
        } else if (const auto value = valueOf(line, "Rss")) {
            *current += *value;
        }
    }
    return kinds;
}

namespace {

bool isSharedObject(const std::string& name) {
    return !name.empty() && !name.starts_with('[') && name.find(".so") != std::string::npos;
}

std::string baseName(const std::string& path) {
    return std::filesystem::path(path).filename().string();
}

bool startsWithAny(const std::string& name, std::initializer_list<std::string_view> prefixes) {
    for (const std::string_view prefix : prefixes)
        if (name.starts_with(prefix))
            return true;
    return false;
}

} // namespace

// A library is usually mapped in several pieces, each with its own header; the set reduces them to
// one full path.
std::set<std::string> librariesMapped() {
    std::set<std::string> names;
    std::ifstream smaps("/proc/self/smaps");
    for (std::string line; std::getline(smaps, line);)
        if (isMappingHeader(line))
            if (std::string name = mappingName(line); isSharedObject(name))
                names.insert(std::move(name));
    return names;
}

std::vector<LibraryGroup> residentByLibraryGroup(const std::set<std::string>& ffmpegFree,
                                                 std::string_view field) {
    std::vector<LibraryGroup> groups{{"Qt"},
                                     {"FFmpeg's own (libav*, libsw*)"},
                                     {"linked only by FFmpeg's libraries (codecs, formats, their helpers)"},
                                     {"C and C++ runtime"},
                                     {"X and graphics"},
                                     {"text and fonts"},
                                     {"the rest"}};
    // The order of the tests decides. Qt and FFmpeg's own libraries go by file name; after them, a
    // library whose full path is not in ffmpegFree lands in the third group, even if its name
    // would fit a later one. The returned reference stays valid because groups never grows.
    const auto groupOf = [&](const std::string& path) -> LibraryGroup& {
        const std::string name = baseName(path);
        if (name.starts_with("libQt6"))
            return groups[0];
        if (startsWithAny(name, {"libavcodec", "libavformat", "libavutil", "libswscale", "libswresample"}))
            return groups[1];
        if (!ffmpegFree.contains(path))
            return groups[2];
        if (startsWithAny(name,
                          {"libc.", "libm.", "libstdc++", "libgcc_s", "ld-linux", "libpthread", "libdl."}))
            return groups[3];
        if (startsWithAny(name, {"libX", "libxcb", "libxkb", "libGL", "libEGL", "libdrm", "libgbm",
                                 "libwayland", "libvulkan", "libOpenGL", "libGLX", "libGLdispatch"}))
            return groups[4];
        if (startsWithAny(name, {"libfontconfig", "libfreetype", "libharfbuzz", "libicu", "libgraphite",
                                 "libpng", "libbrotli", "libexpat", "libmd4c"}))
            return groups[5];
        return groups[6];
    };
    std::set<std::string> seen;
    LibraryGroup* current = nullptr;
    std::ifstream smaps("/proc/self/smaps");
    for (std::string line; std::getline(smaps, line);) {
        if (isMappingHeader(line)) {
            const std::string name = mappingName(line);
            // Null for a mapping that is no shared object, so that its detail lines are skipped
            // instead of being added to the library before it.
            current = isSharedObject(name) ? &groupOf(name) : nullptr;
            // Counts a library once, at its first mapping, while the field's value is summed over
            // all its mappings.
            if (current && seen.insert(name).second)
                ++current->objects;
        } else if (const auto value = valueOf(line, field); value && current) {
            current->residentKiB += *value;
        }
    }
    return groups;
}

std::vector<MemoryPart> privateDirtyByPart() {
    const std::string program = std::filesystem::read_symlink("/proc/self/exe").string();
    std::vector<MemoryPart> parts{{"heap"},
                                  {"other anonymous (thread arenas, stacks, libraries' own blocks)"},
                                  {"picture buffers (memfd)"},
                                  {"shared with the X server (System V)"},
                                  {"shared objects' written data"},
                                  {"the program's own data"},
                                  {"fonts"},
                                  {"the rest"}};
    MemoryPart* current = nullptr;
    std::ifstream smaps("/proc/self/smaps");
    for (std::string line; std::getline(smaps, line);) {
        if (isMappingHeader(line)) {
            const std::string name = mappingName(line);
            const auto endsWith = [&](std::string_view suffix) { return name.ends_with(suffix); };
            // Must precede the bracket test below, which would otherwise put the heap among the
            // other anonymous memory.
            if (name == "[heap]")
                current = &parts[0];
            else if (name.empty() || name.starts_with('['))
                current = &parts[1];
            else if (name.starts_with("/memfd:"))
                current = &parts[2];
            else if (name.starts_with("/SYSV"))
                current = &parts[3];
            else if (isSharedObject(name))
                current = &parts[4];
            else if (name == program)
                current = &parts[5];
            else if (endsWith(".ttf") || endsWith(".otf") || endsWith(".ttc") || endsWith(".pfb"))
                current = &parts[6];
            else
                current = &parts[7];
            // Counts every mapping of the part, including those with no dirty pages.
            ++current->mappings;
        } else if (const auto value = valueOf(line, "Private_Dirty"); value && current) {
            current->kiB += *value;
        }
    }
    // Sorted only after the walk, since current points into parts and the branches above rely on
    // fixed positions. Parts of equal size keep the order listed.
    std::stable_sort(parts.begin(), parts.end(),
                     [](const MemoryPart& a, const MemoryPart& b) { return a.kiB > b.kiB; });
    return parts;
}

std::optional<Mapping> mappingContaining(const void* address) {
    const auto wanted = reinterpret_cast<std::uintptr_t>(address);
    std::ifstream smaps("/proc/self/smaps");
    std::optional<Mapping> found;
    for (std::string line; std::getline(smaps, line);) {
        if (isMappingHeader(line)) {
            // The mapping's numbers come after its header, so the search can stop only at the
            // following header.
            if (found)
                return found; // its details are complete
            const auto dash = line.find('-');
            const auto space = line.find(' ');
            const std::uintptr_t start = std::stoull(line.substr(0, dash), nullptr, 16);
            const std::uintptr_t end = std::stoull(line.substr(dash + 1, space - dash - 1), nullptr, 16);
            // The end is exclusive: for 1000-2000, the address 1fff belongs to the mapping and
            // 2000 to whatever follows. The four characters after the space are the permissions,
            // such as "rw-p".
            if (wanted >= start && wanted < end)
                found = Mapping{start, end, line.substr(space + 1, 4), mappingName(line), 0, 0};
        } else if (found) {
            if (const auto value = valueOf(line, "Rss"))
                found->residentKiB = *value;
            else if (const auto value = valueOf(line, "Private_Dirty"))
                found->privateDirtyKiB = *value;
        }
    }
    // Reached when the match was the last mapping in the file, or with an empty result when no
    // mapping holds the address.
    return found;
}

} // namespace bench
