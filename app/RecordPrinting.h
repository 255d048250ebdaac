#pragma once
// Printing the record page ("できた ひょう"): the system's print dialog, then one A4 page on the chosen
// printer or PDF file. Where no printer is installed, the dialog offers a PDF file only. A PDF file is saved
// as the practice sheets are: into a new file beside the chosen name, renamed over it once complete.
// UI thread; one page is made at once (a few milliseconds), so no thread of its own.

#include <optional>

#include <QDate>
#include <QString>

#include "progress/Record.h"

class QPrinter;
class QWidget;

namespace app {

// Prepares `printer` for the record page: A4 portrait, document name; with no printer installed, the PDF file
// "できたひょう.pdf" in the folder the sheets are offered in (the home folder).
void prepareRecordPrinter(QPrinter& printer, bool printerInstalled);

// Makes the page of `record`, dated `today`, on `printer` as the dialog set it. Returns the PDF file saved;
// nothing for a printer. Throws std::runtime_error with the user-facing text when printing or saving fails.
std::optional<QString> makeRecordPage(QPrinter& printer, const progress::Record& record, const QDate& today);

// Shows the print dialog over `parent` and prints the page (makeRecordPage). Returns the PDF file saved, if
// any; nothing when the dialog is cancelled.
std::optional<QString> printRecord(QWidget* parent, const progress::Record& record, const QDate& today);

} // namespace app
