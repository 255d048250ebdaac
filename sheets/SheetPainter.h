#pragma once
// Paints practice sheets, one page per character, as vectors: sharp on any printer and small as PDF.
//
// Grey levels and line weights are chosen for a cheap monochrome laser printer: ink near black, the stroke
// being added a red that prints as a middle grey, the pale tracing glyph a light grey (about a quarter of
// full coverage, above the level where toner dithering breaks up), and the box and its cross in thin greys
// that stay below the pale glyph in weight.

#include <functional>
#include <vector>

#include <QColor>
#include <QRectF>

#include "sheets/CharacterArt.h"
#include "sheets/SheetLayout.h"

class QPagedPaintDevice;
class QPainter;

namespace sheets {

struct SheetColours {
    QColor ink;       // the character as a model, and strokes already written in the strip
    QColor highlight; // the stroke each strip box adds
    QColor pale;      // characters to trace
    QColor boxLine;   // the border of every box
    QColor guideLine; // the dashed 十字 through every box
    QColor text;      // the name, captions and footer
};

const SheetColours& sheetColours();

// A square writing box at `box`: its border and the dashed cross through its middle.
void drawWritingBox(QPainter& painter, const QRectF& box, double unitsPerMm);

// Paints the sheet of list position `position` laid out by `layout` (made for that character's stroke count).
// Throws std::out_of_range for a position outside the catalogue.
void paintSheet(QPainter& painter, const SheetLayout& layout, int position, const CharacterArt& art);

// Writes one sheet per entry of `positions`, in that order, one page each, onto `device` at its current page
// size. The device's own margins are set aside: the sheet keeps its own. Throws std::runtime_error with the
// user-facing text when the device cannot be painted on or refuses a new page.
// `pageDone`, when given, is called after each page with the number of pages done; returning false stops
// there (the pages so far stay on the device).
void writeSheets(QPagedPaintDevice& device, const std::vector<int>& positions, const CharacterArt& art,
                 const std::function<bool(int pagesDone)>& pageDone = {});

} // namespace sheets
