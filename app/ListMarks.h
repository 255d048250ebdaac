#pragma once
// The learner's marks in the window's list: a dot or stars in the margin left of each kana (sheets'
// MarkArt), and a tooltip that says in hiragana what has been done. The list keeps its twelve columns, its
// font and its keys: the mark is drawn over the cell through the list's cell decoration, nothing else.
//
// UI thread only. The marks live in the items (kMarkRole), so a repaint needs nothing but the list.

#include <QRect>
#include <QRectF>
#include <QString>

#include "progress/Record.h"

class HiraListBox;
class QFontMetrics;

namespace app {

// The item data role holding an item's progress::Mark (as an int).
inline constexpr int kMarkRole = Qt::UserRole + 40;

// Where the mark of a cell goes: just left of its kana, which starts at `kanaLeft`, and never left of the
// cell: at most 20 pixels wide, as high as the cell.
QRectF markArea(const QRect& cell, double kanaLeft);

// Where the list draws the kana of `label` in `cell`: centred, without the label's spaces.
double kanaLeft(const HiraListBox& list, const QRect& cell, const QString& label);

// What the tooltip says for a character's record, e.g. "なぞって かけた（3かい）"; "まだ" for nothing yet.
QString markToolTip(const progress::CharacterRecord& record);

// Has the list draw each item's mark; once, after the items are made.
void installMarks(HiraListBox& list);

// Puts the record's marks and tooltips into the list's items (row = list position); only changed items
// are repainted.
void showMarks(HiraListBox& list, const progress::Record& record);

} // namespace app
