// clipgen: makes the stroke file from KanjiVG and Klee One, and the stroke-order clips from the stroke file.
// Usage: clipgen strokes <kanjivg package folder> <stroke file>
//        clipgen clips <stroke file> <output folder> [clip key ...]   (no keys: every catalogue entry)
//        clipgen timing <stroke file> <clip key>                      (when each stroke is drawn, in seconds)
//        clipgen contact <stroke file> <png> [--glyphs]               (all characters, finished)
//        clipgen strips <stroke file> <png> <characters>              (a frame per stroke, at panel size)
//        clipgen midstroke <stroke file> <png> <characters>           (each stroke at 1/4, 1/2, 3/4)
//        clipgen figures <stroke file>                                (the fit figures of every character)

#include <cstdio>
#include <cstring>
#include <exception>
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

#include <QFile>
#include <QGuiApplication>

#include "catalogue/Catalogue.h"
#include "strokes/StrokeLibrary.h"
#include "strokes/Timeline.h"
#include "tools/clipgen/CharacterBuilder.h"
#include "tools/clipgen/ClipGenerator.h"
#include "tools/clipgen/DocPictures.h"
#include "tools/clipgen/FitFigures.h"

namespace {

strokes::StrokeLibrary readLibrary(const char* file) {
    QFile in(QString::fromLocal8Bit(file));
    if (!in.open(QIODevice::ReadOnly))
        throw std::runtime_error(std::string("Cannot read the stroke file ") + file + ".");
    return strokes::StrokeLibrary::fromBytes(in.readAll());
}

int writeStrokes(const char* kanjivg, const char* file) {
    const QByteArray bytes = clipgen::buildLibrary(kanjivg).toBytes();
    const std::string part = std::string(file) + ".part";
    {
        std::ofstream out(part, std::ios::binary | std::ios::trunc);
        out.write(bytes.constData(), bytes.size());
        if (!out.flush())
            throw std::runtime_error("Cannot write the stroke file " + part + ".");
    }
    if (std::rename(part.c_str(), file) != 0)
        throw std::runtime_error(std::string("Cannot write the stroke file ") + file + ".");
    std::printf("%s: %lld bytes\n", file, static_cast<long long>(bytes.size()));
    return 0;
}

int writeClips(int argc, char** argv) {
    const strokes::StrokeLibrary library = readLibrary(argv[2]);
    std::vector<const catalogue::Entry*> todo;
    for (int i = 4; i < argc; ++i)
        todo.push_back(&clipgen::entryForKey(argv[i]));
    if (todo.empty())
        for (const catalogue::Entry& e : catalogue::entries())
            todo.push_back(&e);
    for (const catalogue::Entry* e : todo) {
        const auto file = clipgen::writeClip(library, argv[3], *e);
        std::printf("%s %s\n", catalogue::characterUtf8(*e).c_str(), file.string().c_str());
        std::fflush(stdout);
    }
    return 0;
}

int printTiming(const char* file, const char* key) {
    const strokes::StrokeLibrary library = readLibrary(file);
    const strokes::Timeline timeline(library.character(clipgen::entryForKey(key)));
    for (int k = 0; k < timeline.strokeCount(); ++k)
        std::printf("stroke %d %.3f %.3f\n", k + 1, timeline.strokeStart(k), timeline.strokeEnd(k));
    std::printf("length %.3f\n", timeline.duration());
    return 0;
}

int writePicture(const QImage& image, const char* file) {
    if (!image.save(QString::fromLocal8Bit(file)))
        throw std::runtime_error(std::string("Cannot write the picture ") + file + ".");
    return 0;
}

int usage(const char* self) {
    std::fprintf(stderr,
                 "Usage: %s strokes <kanjivg package folder> <stroke file>\n"
                 "       %s clips <stroke file> <output folder> [clip key ...]\n"
                 "       %s timing <stroke file> <clip key>\n"
                 "       %s contact <stroke file> <png> [--glyphs]\n"
                 "       %s strips <stroke file> <png> <characters>\n"
                 "       %s midstroke <stroke file> <png> <characters>\n"
                 "       %s figures <stroke file>\n",
                 self, self, self, self, self, self, self);
    return 2;
}

} // namespace

int main(int argc, char** argv) {
    // The font is read through Qt's font engine; no window is ever shown.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    const std::string command = argc > 1 ? argv[1] : "";
    try {
        if (command == "strokes" && argc == 4)
            return writeStrokes(argv[2], argv[3]);
        if (command == "clips" && argc >= 4)
            return writeClips(argc, argv);
        if (command == "timing" && argc == 4)
            return printTiming(argv[2], argv[3]);
        if (command == "contact" && (argc == 4 || argc == 5)) {
            const bool glyphs = argc == 5 && std::strcmp(argv[4], "--glyphs") == 0;
            return writePicture(
                clipgen::contactSheet(readLibrary(argv[2]), glyphs ? 18 : 9, glyphs ? 200 : 160, glyphs),
                argv[3]);
        }
        if (command == "strips" && argc == 5)
            return writePicture(clipgen::strokeStrips(readLibrary(argv[2]), QString::fromUtf8(argv[4])),
                                argv[3]);
        if (command == "midstroke" && argc == 5)
            return writePicture(clipgen::midStrokeStrips(readLibrary(argv[2]), QString::fromUtf8(argv[4])),
                                argv[3]);
        if (command == "figures" && argc == 3) {
            std::fputs(clipgen::fitFigures(readLibrary(argv[2])).c_str(), stdout);
            return 0;
        }
        return usage(argv[0]);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "clipgen: %s\n", e.what());
        return 1;
    }
}
