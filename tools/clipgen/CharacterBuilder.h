#pragma once
// Makes the stroke library from KanjiVG's centre-lines and Klee One's glyphs: each kana's centre-lines are
// laid onto the font's glyph (fit/GlyphFit.h), the digits are drawn with our own pen along our first-grade
// centre-lines, and every stroke's number is placed.

#include <filesystem>

#include <QRawFont>

#include "catalogue/Catalogue.h"
#include "strokes/Character.h"
#include "strokes/StrokeLibrary.h"

namespace clipgen {

// The half-width of our own pen, in box units: the font's typical stroke half-width.
inline constexpr double kOwnPenHalfWidth = 3.3;

// Whether `character` is drawn with our own pen rather than taken from the font: the digits, whose forms in
// Klee One are not the first-grade ones (1 with a flag, 4 closed at the top) and sit small in the em.
bool drawnWithOwnPen(char16_t character);

// One character, from the KanjiVG package folder `kanjivg` and `font` (Klee One). Throws std::runtime_error
// if the stroke data or the glyph is missing.
strokes::Character buildCharacter(const std::filesystem::path& kanjivg, char16_t character,
                                  const QRawFont& font);

// All catalogue characters, in catalogue order, with the font loadKleeOne() gives.
strokes::StrokeLibrary buildLibrary(const std::filesystem::path& kanjivg);

} // namespace clipgen
