#include "app/SheetPrinting.h"

#include <QDir>
#include <QPrintDialog>
#include <QPrinter>
#include <QPrinterInfo>

#include "catalogue/Catalogue.h"
#include "sheets/KanaRows.h"
#include "sheets/SheetPainter.h"
#include "sheets/StrokeArt.h"
#include "strokes/StrokeLibrary.h"

namespace app {

QPageSize sheetPageSize(const QPageSize& printerDefault) {
    return QPageSize(printerDefault.id() == QPageSize::Letter ? QPageSize::Letter : QPageSize::A4);
}

void prepareSheetPrinter(QPrinter& printer, const std::vector<int>& positions, bool printerInstalled) {
    printer.setPageSize(
        sheetPageSize(printerInstalled ? QPrinterInfo::defaultPrinter().defaultPageSize() : QPageSize()));
    printer.setPageOrientation(QPageLayout::Portrait);
    printer.setFullPage(true);
    printer.setCreator(QStringLiteral("Kanatrace50H"));
    const QString first =
        positions.empty() ? QString() : QString::fromStdU16String(sheets::characterName(positions.front()));
    printer.setDocName(QStringLiteral("れんしゅうシート ") + first);
    printer.setFromTo(0, 0);
    if (!printerInstalled) {
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(
            QDir::home().filePath(QStringLiteral("れんしゅうシート-%1.pdf").arg(first)));
    }
}

std::vector<int> selectedPages(const QPrinter& printer, const std::vector<int>& positions) {
    const QPageRanges ranges = printer.pageRanges();
    if (printer.printRange() != QPrinter::PageRange || ranges.isEmpty())
        return positions;
    std::vector<int> chosen;
    for (std::size_t i = 0; i < positions.size(); ++i)
        if (ranges.contains(static_cast<int>(i) + 1))
            chosen.push_back(positions[i]);
    return chosen;
}

void printSheets(QWidget* parent, const std::vector<int>& positions) {
    if (positions.empty())
        return;
    QPrinter printer(QPrinter::HighResolution);
    prepareSheetPrinter(printer, positions, !QPrinterInfo::availablePrinterNames().isEmpty());
    QPrintDialog dialog(&printer, parent);
    dialog.setWindowTitle(QStringLiteral("れんしゅうシート"));
    dialog.setMinMax(1, static_cast<int>(positions.size()));
    dialog.setOption(QAbstractPrintDialog::PrintPageRange, positions.size() > 1);
    if (dialog.exec() != QDialog::Accepted)
        return;
    const std::vector<int> pages = selectedPages(printer, positions);
    if (pages.empty())
        return;
    sheets::writeSheets(printer, pages, sheets::StrokeArt(strokes::StrokeLibrary::builtIn()));
}

} // namespace app
