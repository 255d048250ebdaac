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
    const std::string stat = readWhole("/proc/" + std::to_string(pid) + "/stat");
    const std::size_t nameEnd = stat.rfind(')');
    if (nameEnd == std::string::npos)
        return NAN;
    // After the name come the state (field 3) and the rest; utime and stime are fields 14 and 15.
    std::istringstream fields(stat.substr(nameEnd + 2));
    std::string field;
    double ticks = 0;
    for (int number = 3; number <= 15 && fields >> field; ++number)
        if (number >= 14)
            ticks += std::stod(field);
    return ticks / static_cast<double>(::sysconf(_SC_CLK_TCK));
}

} // namespace bench
