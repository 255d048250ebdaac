/*
 * Takes the record page from the print dialog to paper or a PDF file. printRecord prepares a
 * QPrinter, lets the dialog change it and passes it to makeRecordPage, which reads the output
 * format and file name back from it to choose a path. A printer is painted on directly. A PDF is
 * written through the descriptor of a ReplacingFile, synced, and only then committed under the
 * chosen name.
 */
#include "app/RecordPrinting.h"

#include <cerrno>
#include <stdexcept>

#include <pwd.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QPdfWriter>
#include <QPrintDialog>
#include <QPrinter>
#include <QPrinterInfo>

#include "app/SheetPrinting.h"
#include "clips/ClipStoreError.h"
#include "clips/ReplacingFile.h"
#include "sheets/RecordPage.h"
#include "sheets/StrokeArt.h"
#include "strokes/StrokeLibrary.h"

namespace app {

namespace {

const QString kFileName = QStringLiteral("できたひょう.pdf");

QString accountHome() {
    // Asks the user database for the effective user and not $HOME, so it can stand in when that
    // variable is of no use. Empty when there is no entry or no home folder in it.
    const passwd* account = ::getpwuid(::geteuid());
    return account && account->pw_dir ? QFile::decodeName(account->pw_dir) : QString();
}

} // namespace

void prepareRecordPrinter(QPrinter& printer, bool printerInstalled) {
    printer.setPageSize(QPageSize(QPageSize::A4));
    printer.setPageOrientation(QPageLayout::Portrait);
    printer.setFullPage(true);
    printer.setCreator(QStringLiteral("Kanatrace50H"));
    printer.setDocName(QStringLiteral("できた ひょう"));
    if (!printerInstalled) {
        printer.setOutputFormat(QPrinter::PdfFormat);
        const QString folder = sheetFolder(qEnvironmentVariable("HOME"), accountHome());
        printer.setOutputFileName(folder.isEmpty() ? QString() : QDir(folder).filePath(kFileName));
    }
}

std::optional<QString> makeRecordPage(QPrinter& printer, const progress::Record& record, const QDate& today) {
    const sheets::StrokeArt art(strokes::StrokeLibrary::builtIn());
    // PDF output without a file name also goes this way, as there is no name to replace a file at.
    if (printer.outputFormat() != QPrinter::PdfFormat || printer.outputFileName().isEmpty()) {
        sheets::writeRecordPage(printer, record, today, art);
        return std::nullopt;
    }
    const QString target = printer.outputFileName();
    clips::ReplacingFile saved(QFile::encodeName(target).toStdString());
    QFile file;
    // DontCloseHandle leaves the descriptor to `saved`: file.close() below must not close it
    // before the commit.
    if (!file.open(saved.fd(), QIODevice::ReadWrite, QFileDevice::DontCloseHandle))
        throw std::runtime_error("いんさつを はじめられませんでした");
    {
        QPdfWriter writer(&file);
        // The writer knows nothing of the dialog's choices, so they are carried over here, before
        // painting starts and the first page is laid out.
        writer.setResolution(printer.resolution());
        writer.setPageLayout(printer.pageLayout());
        writer.setTitle(printer.docName());
        writer.setCreator(printer.creator());
        sheets::writeRecordPage(writer, record, today, art);
    }
    // The writer has ended the document: on the disk before it takes the name.
    if (!file.flush() || ::fsync(saved.fd()) != 0)
        throw clips::ClipStoreError::writeFailed(clips::absolutePath(saved.target()), errno);
    file.close();
    // An exception on the way here skips the commit, so the chosen name is not taken by a
    // half-written page.
    saved.commit();
    return target;
}

std::optional<QString> printRecord(QWidget* parent, const progress::Record& record, const QDate& today) {
    QPrinter printer(QPrinter::HighResolution);
    prepareRecordPrinter(printer, !QPrinterInfo::availablePrinterNames().isEmpty());
    QPrintDialog dialog(&printer, parent);
    dialog.setWindowTitle(QStringLiteral("できた ひょう"));
    // There is one page, so a range would offer no choice.
    dialog.setOption(QAbstractPrintDialog::PrintPageRange, false);
    if (dialog.exec() != QDialog::Accepted)
        return std::nullopt;
    return makeRecordPage(printer, record, today);
}

} // namespace app
