#pragma once
// The sheet's characters drawn by the stroke library: the same glyph, stroke shares and numbers as the clips.
//
// A Look maps onto one moment of the character's writing: strokes 1..n-1 finished, stroke n fully revealed in
// the current colour with the pen lifted, numbers 1..n; no pale glyph, no writing box (the sheet draws its
// own box, in printer greys and line weights that do not shrink with the box), no pen tip. Number discs take
// the ink colour, and the current colour for stroke n, with the digits in white.

#include "sheets/CharacterArt.h"

namespace strokes {
class StrokeLibrary;
struct Style;
} // namespace strokes

namespace sheets {

class StrokeArt : public CharacterArt {
public:
    // `library` must outlive the art; it also supplies the digits of the stroke numbers.
    explicit StrokeArt(const strokes::StrokeLibrary& library);

    int strokeCount(char16_t character) const override;
    void draw(QPainter& painter, char16_t character, const QRectF& box, const Look& look) const override;

    // The stroke library's style for `look`: what draw() hands to the renderer.
    strokes::Style style(const Look& look) const;

private:
    const strokes::StrokeLibrary& m_library;
};

} // namespace sheets
