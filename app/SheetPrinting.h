#pragma once
// Printing practice sheets: the system's print dialog, then one page per character on the chosen printer or
// PDF file. Where no printer is installed, the dialog offers a PDF file only.
//
// Called on the UI thread from the panel's menu. The pages are made on a thread of their own while a
// progress box with a cancel button shows, so the window keeps answering while all 81 are made. A PDF file
// is saved as the clips are: into a new file beside the chosen name, renamed over it once complete (a link
// at the name is replaced, never written through).

#include <functional>
#include <optional>
#include <vector>

#include <QPageSize>
#include <QString>

class QPrinter;
class QWidget;

namespace app {

// The paper a sheet is laid out for: Letter when the printer's own default paper is Letter, otherwise A4.
QPageSize sheetPageSize(const QPageSize& printerDefault);

// The PDF file name that says what the sheets of `positions` hold: "れんしゅうシート-あ.pdf" for one
// character, "れんしゅうシート-あぎょう.pdf" for a row of the kana table ("…-すうじ.pdf" for the digits),
// "れんしゅうシート-ぜんぶ.pdf" for all 81.
QString sheetFileName(const std::vector<int>& positions);

// The folder a PDF file is offered in: `home` (from $HOME) when it is usable, else `accountHome` (from the
// user database) when that is; empty when neither is. Usable: an absolute path other than the root folder,
// naming a folder that exists.
QString sheetFolder(const QString& home, const QString& accountHome);

// Prepares `printer` for the sheets of `positions`: paper, document name, the page range the dialog offers;
// with no printer installed, a PDF file named by sheetFileName in the folder sheetFolder gives (no file
// named at all when there is no such folder, so the dialog asks for one).
void prepareSheetPrinter(QPrinter& printer, const std::vector<int>& positions, bool printerInstalled);

// The positions the printer's page range selects (all when it has none), in page order.
std::vector<int> selectedPages(const QPrinter& printer, const std::vector<int>& positions);

// Makes the pages of `pages` on `printer` as set by the dialog, on a thread of its own, and returns once
// they are done or cancelled in the progress box (owned by `parent`). A PDF file is saved beside its name
// and renamed over it. Returns the PDF file saved; nothing for a printer or when cancelled. Throws
// std::runtime_error with the user-facing text when printing or saving fails. `onWorkerThread`, for tests,
// runs on the page-making thread after each page.
std::optional<QString> makeSheets(QWidget* parent, QPrinter& printer, const std::vector<int>& pages,
                                  const std::function<void(int pagesDone)>& onWorkerThread = {});

// Shows the print dialog over `parent` and prints the chosen pages of the sheets of `positions` (makeSheets).
// Does nothing for no positions or when the dialog is cancelled. Returns the PDF file saved, if any.
std::optional<QString> printSheets(QWidget* parent, const std::vector<int>& positions);

} // namespace app
