// Writes practice sheets to a PDF file without the window: sheetpdf [--letter] <out.pdf> <characters>
// e.g. sheetpdf sheets.pdf あふ８ — one page per character, in the order given. Used to make the pictures in
// docs/ (see render-docs) and to look at a sheet while changing its layout.
#include <algorithm>
#include <cstdio>
#include <exception>
#include <vector>

#include <QGuiApplication>
#include <QPageSize>
#include <QPdfWriter>

#include "catalogue/Catalogue.h"
#include "sheets/StrokeArt.h"
#include "strokes/StrokeLibrary.h"
#include "sheets/SheetPainter.h"

int main(int argc, char** argv) {
    QGuiApplication application(argc, argv);
    QStringList args = application.arguments().mid(1);
    const bool letter = args.removeAll(QStringLiteral("--letter")) > 0;
    if (args.size() != 2) {
        std::fputs("usage: sheetpdf [--letter] <out.pdf> <characters>\n", stderr);
        return 2;
    }
    std::vector<int> positions;
    for (const QChar c : args[1]) {
        const auto& all = catalogue::entries();
        const auto it =
            std::find_if(all.begin(), all.end(), [&](const auto& e) { return e.character == c.unicode(); });
        if (it == all.end()) {
            std::fprintf(stderr, "not in the catalogue: %s\n", QString(c).toUtf8().constData());
            return 2;
        }
        positions.push_back(static_cast<int>(it - all.begin()));
    }
    try {
        QPdfWriter writer(args[0]);
        writer.setPageSize(QPageSize(letter ? QPageSize::Letter : QPageSize::A4));
        writer.setTitle(QStringLiteral("れんしゅうシート"));
        writer.setCreator(QStringLiteral("Kanatrace50H"));
        sheets::writeSheets(writer, positions, sheets::StrokeArt(strokes::StrokeLibrary::builtIn()));
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
    return 0;
}
