// clipgen: renders the stroke-order clips from KanjiVG stroke data.
// Usage: clipgen <kanjivg package folder> <output folder> [clip key ...]
// Without keys it writes all catalogue entries.

#include <cstdio>
#include <exception>
#include <vector>

#include "catalogue/Catalogue.h"
#include "tools/clipgen/ClipGenerator.h"

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "Usage: %s <kanjivg package folder> <output folder> [clip key ...]\n", argv[0]);
        return 2;
    }
    try {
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
    } catch (const std::exception& e) {
        std::fprintf(stderr, "clipgen: %s\n", e.what());
        return 1;
    }
    return 0;
}
