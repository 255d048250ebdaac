#pragma once
// The sheet's characters drawn by the stroke library: the same glyph, stroke shares and numbers as the clips.
//
// A Look shows strokes 1..n as the renderer shows them once written: each stroke's share of the glyph, stroke
// n in the current colour; numbers 1..n on the renderer's discs (ink, stroke n's in the current colour) with
// white digits. No pale glyph, no writing box (the sheet draws its own, in printer greys and line weights
// that do not shrink with the box), no pen tip. All strokes in one colour are the glyph itself.
//
// Keeps the outlines it has drawn, so one object serves a print job; not for use from two threads at once.

#include <map>
#include <utility>

#include <QPainterPath>

#include "sheets/CharacterArt.h"
#include "strokes/StrokeLibrary.h"

namespace strokes {
struct Style;
} // namespace strokes

namespace sheets {

class StrokeArt : public CharacterArt {
public:
    // `library` must outlive the art.
    explicit StrokeArt(const strokes::StrokeLibrary& library);

    int strokeCount(char16_t character) const override;
    void draw(QPainter& painter, char16_t character, const QRectF& box, const Look& look) const override;

    // The stroke library's style for `look`: what draw() hands to the renderer.
    strokes::Style style(const Look& look) const;

private:
    const strokes::StrokeLibrary& m_library;
    const strokes::StrokeLibrary m_noDigits; // handed to the renderer, which then draws a number's disc only

    // Stroke k's share (k = -1: the glyph), simplified; made on first use.
    const QPainterPath& outline(const strokes::Character& character, int k) const;
    mutable std::map<std::pair<char16_t, int>, QPainterPath> m_outlines;
};

} // namespace sheets
