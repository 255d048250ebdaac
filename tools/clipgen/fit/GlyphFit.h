#pragma once
// Lays KanjiVG's centre-lines of a character onto Klee One's glyph of it.
//
// KanjiVG's strokes and the font's glyph are drawn by different hands: the same stroke can sit several units
// apart in the two. The fit moves each centre-line onto the glyph's skeleton (keeping KanjiVG's start,
// direction and order), runs it out to the tips of its ink and cuts off what overshoots, so that discs swept
// along the pen paths cover the glyph and each stroke's discs stay on its own ink.
//
// Coordinates are KanjiVG's: a 109-unit writing box, y down. The font's em square maps onto that box.

#include <vector>

#include <QPainterPath>
#include <QPointF>
#include <QRawFont>

namespace clipgen::fit {

struct FittedCharacter {
    QPainterPath glyph;                         // Klee One's outline for the character, in box units
    std::vector<std::vector<QPointF>> penPaths; // one per stroke, in writing order, laid inside the ink
    double halfWidth95 = 0;                     // the glyph's stroke half-width, 95th percentile, box units
};

// centreLines: KanjiVG's centre-lines of the character (box units), in writing order, as the stroke loader
// reads them. Throws std::runtime_error if the font has no glyph for the character or a centre-line is empty.
FittedCharacter fitToGlyph(char16_t character, const std::vector<std::vector<QPointF>>& centreLines,
                           const QRawFont& font);

// The font's outline of `character` in box units: the em square onto the 109-unit box, the ideographic em box
// (the typographic ascender and descender) centred in it vertically, the advance centred horizontally.
// Throws std::runtime_error if the font has no glyph for the character.
QPainterPath glyphInBox(char16_t character, const QRawFont& font);

// Klee One from Debian's fonts-klee: SemiBold, or Regular when `semiBold` is false.
// Throws std::runtime_error naming the package if the font file is missing.
QRawFont loadKleeOne(bool semiBold = true);

} // namespace clipgen::fit
