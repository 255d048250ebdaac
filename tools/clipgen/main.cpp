// clipgen: renders the stroke-order clips from KanjiVG stroke data.
// Usage: clipgen <kanjivg package folder> <output folder> [clip key ...]   (no keys: every catalogue entry)
//        clipgen --timing <kanjivg package folder> <clip key>             (when each stroke is drawn, in
//        seconds)

#include <cstdio>
#include <cstring>
#include <exception>
#include <vector>

#include "catalogue/Catalogue.h"
#include "tools/clipgen/ClipGenerator.h"

namespace {

int printTiming(const char* kanjivg, const char* key) {
    const clipgen::Animation animation = clipgen::animationFor(kanjivg, clipgen::entryForKey(key));
    int n = 0;
    for (const auto& [start, end] : animation.strokeTimes())
        std::printf("stroke %d %.3f %.3f\n", ++n, start, end);
    std::printf("length %.3f\n", animation.duration());
    return 0;
}

int writeClips(int argc, char** argv) {
    std::vector<const catalogue::Entry*> todo;
    for (int i = 3; i < argc; ++i)
        todo.push_back(&clipgen::entryForKey(argv[i]));
    if (todo.empty())
        for (const catalogue::Entry& e : catalogue::entries())
            todo.push_back(&e);
    for (const catalogue::Entry* e : todo) {
        const auto file = clipgen::writeClip(argv[1], argv[2], *e);
        std::printf("%s %s\n", catalogue::characterUtf8(*e).c_str(), file.string().c_str());
    }
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    const bool timing = argc == 4 && std::strcmp(argv[1], "--timing") == 0;
    if (argc < 3 || (!timing && argv[1][0] == '-')) {
        std::fprintf(stderr,
                     "Usage: %s <kanjivg package folder> <output folder> [clip key ...]\n"
                     "       %s --timing <kanjivg package folder> <clip key>\n",
                     argv[0], argv[0]);
        return 2;
    }
    try {
        return timing ? printTiming(argv[2], argv[3]) : writeClips(argc, argv);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "clipgen: %s\n", e.what());
        return 1;
    }
}
