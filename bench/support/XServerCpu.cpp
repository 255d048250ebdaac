#include "bench/support/XServerCpu.h"

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include <dirent.h>
#include <unistd.h>

namespace bench {
namespace {

std::string readWhole(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

} // namespace

pid_t xServerPid() {
    const char* display = std::getenv("DISPLAY");
    if (!display)
        return 0;
    DIR* proc = ::opendir("/proc");
    if (!proc)
        return 0;
    pid_t found = 0;
    while (const dirent* entry = ::readdir(proc)) {
        const pid_t pid = static_cast<pid_t>(std::atoi(entry->d_name));
        if (pid <= 0)
            continue;
        // The command line's words, separated by NULs: "Xvfb :N ...".
        const std::string line = readWhole("/proc/" + std::to_string(pid) + "/cmdline");
        std::vector<std::string> words;
        std::istringstream split(line);
        for (std::string word; std::getline(split, word, '\0');)
            words.push_back(word);
        if (words.size() >= 2 && words[0].find("Xvfb") != std::string::npos && words[1] == display)
            found = pid;
    }
    ::closedir(proc);
    return found;
}

double processCpuSeconds(pid_t pid) {
    // The scheduler's run time of each of the process's threads, in nanoseconds: /proc/<pid>/stat counts in
    // clock ticks of 10 ms, too coarse for a play that costs the server a few of them.
    const std::string tasks = "/proc/" + std::to_string(pid) + "/task";
    DIR* directory = ::opendir(tasks.c_str());
    if (!directory)
        return NAN;
    long long runNs = 0;
    bool any = false;
    while (const dirent* entry = ::readdir(directory)) {
        if (entry->d_name[0] == '.')
            continue;
        long long taskNs = 0;
        if (std::istringstream(readWhole(tasks + "/" + entry->d_name + "/schedstat")) >> taskNs) {
            runNs += taskNs;
            any = true;
        }
    }
    ::closedir(directory);
    return any ? static_cast<double>(runNs) / 1e9 : NAN;
}

} // namespace bench
