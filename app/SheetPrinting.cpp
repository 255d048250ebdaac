/*
 * Takes a list of positions through the print dialog to finished sheets. printSheets prepares the
 * printer, shows the dialog, narrows the positions to the chosen page range and calls makeSheets,
 * which paints on the printer itself or on a PDF writer set up like it. Both ways go through
 * makePagesOffTheUiThread, where a worker paints while a local event loop keeps the UI alive; the
 * two threads share a page count and a cancel flag. A PDF takes its name only after every page is
 * made and synced.
 */
#include "app/SheetPrinting.h"

#include <atomic>
#include <exception>
#include <memory>

#include <pwd.h>
#include <unistd.h>

#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QPdfWriter>
#include <QPrintDialog>
#include <QPrinter>
#include <QPrinterInfo>
#include <QProgressDialog>
#include <QThread>
#include <QTimer>

#include "catalogue/Catalogue.h"
#include "clips/ClipStoreError.h"
#include "clips/ReplacingFile.h"
#include "sheets/KanaRows.h"
#include "sheets/SheetPainter.h"
#include "sheets/StrokeArt.h"
#include "strokes/StrokeLibrary.h"

namespace app {

namespace {

// Cleaning the path first means that "/home/.." counts as the root folder too. An empty or
// relative path fails the first test.
bool isUsableFolder(const QString& folder) {
    return QDir::isAbsolutePath(folder) && QDir::cleanPath(folder) != QStringLiteral("/") &&
           QFileInfo(folder).isDir();
}

QString accountHome() {
    // The entry is turned into a QString at once, because a later getpwuid call may overwrite its
    // storage.
    const passwd* account = ::getpwuid(::geteuid());
    return account && account->pw_dir ? QFile::decodeName(account->pw_dir) : QString();
}

// The pages on `device`, made on a thread of its own while the UI thread's events go on; a progress box
// offers to stop. Returns whether every page was made.
bool makePagesOffTheUiThread(QWidget* parent, QPagedPaintDevice& device, const std::vector<int>& pages,
                             const std::function<void(int)>& onWorkerThread) {
    // `cancelled` goes from the UI thread to the worker and `done` the other way, both without a
    // lock. `failure` is no atomic: it may be read only after the worker has been waited for.
    std::atomic<bool> cancelled = false;
    std::atomic<int> done = 0;
    std::exception_ptr failure;
    QEventLoop waiting;
    // The worker uses this function's locals by reference, so the function must not return while
    // the thread runs.
    std::unique_ptr<QThread> worker(QThread::create([&] {
        try {
            // Its own art: the art keeps the outlines it draws and is not for two threads at once.
            const sheets::StrokeArt art(strokes::StrokeLibrary::builtIn());
            // The flag is looked at in this callback, so a cancel takes effect between pages and
            // not in the middle of one.
            sheets::writeSheets(device, pages, art, [&](int pagesDone) {
                done = pagesDone;
                if (onWorkerThread)
                    onWorkerThread(pagesDone);
                return !cancelled;
            });
        } catch (...) {
            // An exception that left the thread's function would end the program. It is kept here
            // and thrown again on the UI thread, where the caller can catch it.
            failure = std::current_exception();
        }
    }));
    // Connected before the start, so the signal cannot be missed. It crosses threads and is queued
    // for the loop, so even a worker that ends before waiting.exec() still ends the wait.
    QObject::connect(worker.get(), &QThread::finished, &waiting, &QEventLoop::quit);
    QProgressDialog progress(QStringLiteral("れんしゅうシートを つくっています…"), QStringLiteral("やめる"),
                             0, static_cast<int>(pages.size()), parent);
    progress.setWindowTitle(QStringLiteral("れんしゅうシート"));
    progress.setWindowModality(Qt::WindowModal);
    // Shown at once for several pages: while it shows, the window takes no input that could start another
    // job or close it under this one. One page is made before a box would be worth showing.
    progress.setMinimumDuration(pages.size() > 1 ? 0 : 300);
    if (pages.size() > 1)
        progress.show();
    QObject::connect(&progress, &QProgressDialog::canceled, [&] { cancelled = true; });
    // Widgets belong to the UI thread, so the worker only stores its count and this timer carries
    // it to the progress box every 50 ms.
    QTimer ticker;
    QObject::connect(&ticker, &QTimer::timeout, [&] { progress.setValue(done); });
    ticker.start(50);
    worker->start();
    waiting.exec();
    // The finished signal comes slightly before the thread has really ended. Waiting closes that
    // gap before `failure` is read and the QThread is destroyed.
    worker->wait();
    ticker.stop();
    if (failure)
        std::rethrow_exception(failure);
    // A cancel that arrives after the last page still counts, and makeSheets then saves no file.
    return !cancelled;
}

} // namespace

QPageSize sheetPageSize(const QPageSize& printerDefault) {
    return QPageSize(printerDefault.id() == QPageSize::Letter ? QPageSize::Letter : QPageSize::A4);
}

// The scope is not passed in, so the count decides: one position is a character, RSMaxNum
// positions are all, and any other number is taken for a row named after its first entry. A list
// that starts at か gives "れんしゅうシート-かぎょう.pdf".
QString sheetFileName(const std::vector<int>& positions) {
    QString what;
    if (positions.size() == 1) {
        what = QString::fromStdU16String(sheets::characterName(positions.front()));
    } else if (positions.size() == static_cast<std::size_t>(catalogue::RSMaxNum)) {
        what = QStringLiteral("ぜんぶ");
    } else if (!positions.empty()) {
        const char16_t first = catalogue::entryAt(positions.front()).character;
        what = first == u'０' ? QStringLiteral("すうじ") : QString(QChar(first)) + QStringLiteral("ぎょう");
    }
    return QStringLiteral("れんしゅうシート-%1.pdf").arg(what);
}

QString sheetFolder(const QString& home, const QString& accountHomeFolder) {
    for (const QString& folder : {home, accountHomeFolder})
        if (isUsableFolder(folder))
            return QDir::cleanPath(folder);
    return {};
}

void prepareSheetPrinter(QPrinter& printer, const std::vector<int>& positions, bool printerInstalled) {
    // Without a printer the size passed in is an invalid one, which is not Letter and so gives A4.
    printer.setPageSize(
        sheetPageSize(printerInstalled ? QPrinterInfo::defaultPrinter().defaultPageSize() : QPageSize()));
    printer.setPageOrientation(QPageLayout::Portrait);
    printer.setFullPage(true);
    printer.setCreator(QStringLiteral("Kanatrace50H"));
    // The title is the file name without its last suffix, ".pdf".
    printer.setDocName(QFileInfo(sheetFileName(positions)).completeBaseName());
    // Zeros clear the range, so the whole job is selected until the user narrows it.
    printer.setFromTo(0, 0);
    if (!printerInstalled) {
        printer.setOutputFormat(QPrinter::PdfFormat);
        const QString folder = sheetFolder(qEnvironmentVariable("HOME"), accountHome());
        printer.setOutputFileName(folder.isEmpty() ? QString()
                                                   : QDir(folder).filePath(sheetFileName(positions)));
    }
}

std::vector<int> selectedPages(const QPrinter& printer, const std::vector<int>& positions) {
    const QPageRanges ranges = printer.pageRanges();
    if (printer.printRange() != QPrinter::PageRange || ranges.isEmpty())
        return positions;
    // Page numbers count from 1, indices from 0: positions {5, 6, 7} with the range 2-3 give {6,
    // 7}. A range beyond the last page gives an empty list, on which printSheets stops.
    std::vector<int> chosen;
    for (std::size_t i = 0; i < positions.size(); ++i)
        if (ranges.contains(static_cast<int>(i) + 1))
            chosen.push_back(positions[i]);
    return chosen;
}

std::optional<QString> makeSheets(QWidget* parent, QPrinter& printer, const std::vector<int>& pages,
                                  const std::function<void(int)>& onWorkerThread) {
    if (printer.outputFormat() != QPrinter::PdfFormat || printer.outputFileName().isEmpty()) {
        // The result is not needed: with a printer there is no file to keep or drop, whether or
        // not the user cancelled.
        makePagesOffTheUiThread(parent, printer, pages, onWorkerThread);
        return std::nullopt;
    }
    const QString target = printer.outputFileName();
    clips::ReplacingFile saved(QFile::encodeName(target).toStdString());
    QFile file;
    // The descriptor stays the property of `saved`; `file` only borrows it, and closing `file`
    // leaves it open for the commit.
    if (!file.open(saved.fd(), QIODevice::ReadWrite, QFileDevice::DontCloseHandle))
        throw std::runtime_error("いんさつを はじめられませんでした");
    // Declared after `file`, so it is destroyed before the device it writes to.
    QPdfWriter writer(&file);
    // These must be set before the worker starts painting, or the first page would miss the
    // dialog's paper and resolution.
    writer.setResolution(printer.resolution());
    writer.setPageLayout(printer.pageLayout());
    writer.setTitle(printer.docName());
    writer.setCreator(printer.creator());
    if (!makePagesOffTheUiThread(parent, writer, pages, onWorkerThread))
        return std::nullopt; // the new file goes; whatever stood at the name stays
    // The painter has ended, so the PDF is complete: on the disk before it takes the name.
    if (!file.flush() || ::fsync(saved.fd()) != 0)
        throw clips::ClipStoreError::writeFailed(clips::absolutePath(saved.target()), errno);
    file.close();
    saved.commit();
    return target;
}

std::optional<QString> printSheets(QWidget* parent, const std::vector<int>& positions) {
    if (positions.empty())
        return std::nullopt;
    QPrinter printer(QPrinter::HighResolution);
    prepareSheetPrinter(printer, positions, !QPrinterInfo::availablePrinterNames().isEmpty());
    QPrintDialog dialog(&printer, parent);
    dialog.setWindowTitle(QStringLiteral("れんしゅうシート"));
    // The limits are page numbers within this job, not list positions.
    dialog.setMinMax(1, static_cast<int>(positions.size()));
    dialog.setOption(QAbstractPrintDialog::PrintPageRange, positions.size() > 1);
    if (dialog.exec() != QDialog::Accepted)
        return std::nullopt;
    const std::vector<int> pages = selectedPages(printer, positions);
    if (pages.empty())
        return std::nullopt;
    return makeSheets(parent, printer, pages);
}

} // namespace app
