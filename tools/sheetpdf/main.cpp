// Writes practice sheets to a PDF file without the window: sheetpdf [--letter] <out.pdf> <characters>
// e.g. sheetpdf sheets.pdf あふ８ — one page per character, in the order given (ASCII digits name the
// full-width ones). Used to make the pictures in docs/ (see render-docs) and to look at a sheet while
// changing its layout. Needs no display.
// sheetpdf --record <progress.json> [--date <yyyy-mm-dd>] <out.pdf> writes the record page of that record
// ("できた ひょう"), dated today or the given day.
#include <algorithm>
#include <cstdio>
#include <cstring>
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

constexpr char kUsage[] = "usage: sheetpdf [--letter] <out.pdf> <characters>\n"
                          "Writes one practice sheet per character, in the order given, to a PDF file.\n"
                          "  --letter   Letter paper instead of A4\n"
                          "  --help     this text\n"
                          "Characters are hiragana or the digits 0-9 (ASCII or full-width).\n";

// The catalogue's digits are full-width; an ASCII digit names the same character.
QChar catalogueCharacter(QChar c) {
    return c >= u'0' && c <= u'9' ? QChar(u'０' + (c.unicode() - u'0')) : c;
}

} // namespace

int main(int argc, char** argv) {
    for (int i = 1; i < argc; ++i)
        if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) {
            std::fputs(kUsage, stdout);
            return 0;
        }
    // A PDF needs fonts, not a screen: without a display, draw offscreen.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") && qEnvironmentVariableIsEmpty("DISPLAY") &&
        qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication application(argc, argv);
    QStringList args = application.arguments().mid(1);
    const bool letter = args.removeAll(QStringLiteral("--letter")) > 0;
    if (args.size() >= 3 && args[0] == QLatin1String("--record"))
        return writeRecord(args.mid(1), letter);
    if (args.size() != 2) {
        std::fputs(kUsage, stderr);
        return 2;
    }
    std::vector<int> positions;
    for (const QChar given : args[1]) {
        const QChar c = catalogueCharacter(given);
        const auto& all = catalogue::entries();
        const auto it =
            std::find_if(all.begin(), all.end(), [&](const auto& e) { return e.character == c.unicode(); });
        if (it == all.end()) {
            std::fprintf(stderr, "not in the catalogue: %s\n", QString(given).toUtf8().constData());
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
