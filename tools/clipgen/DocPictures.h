#pragma once
// Pictures for the documentation, drawn by the stroke library as the clips draw them.

#include <QImage>
#include <QString>

#include "strokes/StrokeLibrary.h"

namespace clipgen {

// Every character of `library`, finished, in the writing box, `columns` to a row, `cell` pixels square.
// With `font` set, each is followed by the font's glyph alone (for comparing the two).
QImage contactSheet(const strokes::StrokeLibrary& library, int columns, int cell, bool withGlyph = false);

// For each character of `characters`, one row of frames at panel size: one frame per stroke, taken when the
// pen has drawn two thirds of it, then the finished character.
QImage strokeStrips(const strokes::StrokeLibrary& library, const QString& characters);

// For each character of `characters`, one row of frames at panel size while its strokes are drawn: each
// stroke at a quarter, a half and three quarters of its length (the pen's picture, for looking at what shows
// ahead of the pen and at the tip).
QImage midStrokeStrips(const strokes::StrokeLibrary& library, const QString& characters);

} // namespace clipgen
