#pragma once
// Printing the record page ("できた ひょう"): the system's print dialog, then one A4 page on the chosen
// printer or PDF file. Where no printer is installed, the dialog offers a PDF file only.

#include <QDate>

#include "progress/Record.h"

class QPrinter;
class QWidget;

namespace app {

// Prepares `printer` for the record page: A4 portrait, document name; with no printer installed, the PDF file
// "できたひょう.pdf" in the home folder.
void prepareRecordPrinter(QPrinter& printer, bool printerInstalled);

// Shows the print dialog over `parent` and prints the page of `record`, dated `today`. Does nothing when the
// dialog is cancelled. Throws std::runtime_error with the user-facing text when printing fails.
void printRecord(QWidget* parent, const progress::Record& record, const QDate& today);

} // namespace app
