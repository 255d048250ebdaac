#pragma once
// The record page ("できた ひょう"): one page a parent or teacher can print, with every character of the
// list in the rows of the kana table, each with its mark and the last day something was done with it, a line
// for the child's name and the day it was printed. Painted as vectors into any paged device, like the sheets.
//
// Layout, for A4 or any paper down to A5: the title and the name line across the top; the basic kana in ten
// rows of five on the left (や and わ rows with their gaps, as the table has them), the voiced kana and the
// digits in seven rows of five on the right; a legend of the marks and the footer at the bottom.

#include <vector>

#include <QDate>
#include <QRectF>

#include "progress/Record.h"
#include "sheets/CharacterArt.h"

class QPagedPaintDevice;
class QPainter;

namespace sheets {

struct RecordCell {
    int position = 0; // list position
    QRectF box;       // the character's writing box
    QRectF mark;      // where its mark goes
    QRectF date;      // where its last day goes
};

struct RecordPageLayout {
    double unitsPerMm = 1;
    QRectF paper;
    QRectF title;
    QRectF nameField;              // "なまえ" and a line
    QRectF dateField;              // the day printed
    std::vector<RecordCell> cells; // all 81, in catalogue order
    QRectF legend;
    QRectF footer;
};

// Throws std::invalid_argument for a paper smaller than A5.
RecordPageLayout layoutRecordPage(const QRectF& paper, double unitsPerMm);

// The day as the page writes it: "2026ねん 12がつ 19にち".
QString pageDate(const QDate& day);
// A character's day, short: "12/19" (with the year, "2025/12/19", when it is not `printedOn`'s year).
QString cellDate(const QDate& day, const QDate& printedOn);
// The last day anything was done with a character; null for none.
QDate lastDay(const progress::CharacterRecord& record);

void paintRecordPage(QPainter& painter, const RecordPageLayout& layout, const progress::Record& record,
                     const QDate& printedOn, const CharacterArt& art);

// One page onto `device` at its current page size, its own margins set aside. Throws std::runtime_error with
// the user-facing text when the device cannot be painted on.
void writeRecordPage(QPagedPaintDevice& device, const progress::Record& record, const QDate& printedOn,
                     const CharacterArt& art);

} // namespace sheets
