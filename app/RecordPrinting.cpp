#include "app/RecordPrinting.h"

#include <QDir>
#include <QPrintDialog>
#include <QPrinter>
#include <QPrinterInfo>

#include "sheets/RecordPage.h"
#include "sheets/StrokeArt.h"
#include "strokes/StrokeLibrary.h"

namespace app {

void prepareRecordPrinter(QPrinter& printer, bool printerInstalled) {
    printer.setPageSize(QPageSize(QPageSize::A4));
    printer.setPageOrientation(QPageLayout::Portrait);
    printer.setFullPage(true);
    printer.setCreator(QStringLiteral("Kanatrace50H"));
    printer.setDocName(QStringLiteral("できた ひょう"));
    if (!printerInstalled) {
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(QDir::home().filePath(QStringLiteral("できたひょう.pdf")));
    }
}

void printRecord(QWidget* parent, const progress::Record& record, const QDate& today) {
    QPrinter printer(QPrinter::HighResolution);
    prepareRecordPrinter(printer, !QPrinterInfo::availablePrinterNames().isEmpty());
    QPrintDialog dialog(&printer, parent);
    dialog.setWindowTitle(QStringLiteral("できた ひょう"));
    dialog.setOption(QAbstractPrintDialog::PrintPageRange, false);
    if (dialog.exec() != QDialog::Accepted)
        return;
    sheets::writeRecordPage(printer, record, today, sheets::StrokeArt(strokes::StrokeLibrary::builtIn()));
}

} // namespace app
