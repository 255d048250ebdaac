// Writes practice sheets to a PDF file without the window: sheetpdf [--letter] <out.pdf> <characters>
// e.g. sheetpdf sheets.pdf あふ８ — one page per character, in the order given. Used to make the pictures in
// docs/ (see render-docs) and to look at a sheet while changing its layout.
// sheetpdf --record <progress.json> [--date <yyyy-mm-dd>] <out.pdf> writes the record page of that record
// ("できた ひょう"), dated today or the given day.
#include <algorithm>
#include <cstdio>
#include <exception>
#include <vector>

#include <QFile>
#include <QGuiApplication>
#include <QPageSize>
#include <QPdfWriter>

#include "catalogue/Catalogue.h"
#include "progress/RecordJson.h"
#include "sheets/RecordPage.h"
#include "sheets/StrokeArt.h"
#include "strokes/StrokeLibrary.h"
#include "sheets/SheetPainter.h"

namespace {

int writeRecord(QStringList args, bool letter) {
    const QString recordFile = args.takeFirst();
    QDate day = QDate::currentDate();
    if (args.size() == 3 && args[0] == QLatin1String("--date")) {
        day = QDate::fromString(args[1], Qt::ISODate);
        args = args.mid(2);
    }
    if (args.size() != 1 || !day.isValid()) {
        std::fputs("usage: sheetpdf --record <progress.json> [--date <yyyy-mm-dd>] <out.pdf>\n", stderr);
        return 2;
    }
    QFile file(recordFile);
    if (!file.open(QIODevice::ReadOnly)) {
        std::fprintf(stderr, "cannot read %s\n", qPrintable(recordFile));
        return 1;
    }
    try {
        const progress::Record record = progress::fromJson(file.readAll());
        QPdfWriter writer(args[0]);
        writer.setPageSize(QPageSize(letter ? QPageSize::Letter : QPageSize::A4));
        writer.setTitle(QStringLiteral("できた ひょう"));
        writer.setCreator(QStringLiteral("Kanatrace50H"));
        sheets::writeRecordPage(writer, record, day, sheets::StrokeArt(strokes::StrokeLibrary::builtIn()));
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    QGuiApplication application(argc, argv);
    QStringList args = application.arguments().mid(1);
    const bool letter = args.removeAll(QStringLiteral("--letter")) > 0;
    if (args.size() >= 3 && args[0] == QLatin1String("--record"))
        return writeRecord(args.mid(1), letter);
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
