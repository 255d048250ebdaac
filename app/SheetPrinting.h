#pragma once
// Printing practice sheets: the system's print dialog, then one page per character on the chosen printer or
// PDF file. Where no printer is installed, the dialog offers a PDF file only.

#include <vector>

#include <QPageSize>

class QPrinter;
class QWidget;

namespace app {

// The paper a sheet is laid out for: Letter when the printer's own default paper is Letter, otherwise A4.
QPageSize sheetPageSize(const QPageSize& printerDefault);

// Prepares `printer` for the sheets of `positions`: paper, document name, the page range the dialog offers;
// with no printer installed, a PDF file in the home folder named after the first character.
void prepareSheetPrinter(QPrinter& printer, const std::vector<int>& positions, bool printerInstalled);

// The positions the printer's page range selects (all when it has none), in page order.
std::vector<int> selectedPages(const QPrinter& printer, const std::vector<int>& positions);

// Shows the print dialog over `parent` and prints the chosen pages of the sheets of `positions`. Does
// nothing for no positions or when the dialog is cancelled. Throws std::runtime_error with the user-facing
// text when printing fails.
void printSheets(QWidget* parent, const std::vector<int>& positions);

} // namespace app
