#pragma once
// A stand-in for the stroke library while it is not yet there: draws the Klee One glyph of a character and
// treats each connected piece of its outline as a "stroke", in the order of their top-left corners. It has
// the shape of the real thing (a square box in, vectors out, some strokes in other colours, numbers) so the
// sheet's layout and paging can be built and tested; it is not a stroke order.

#include <map>
#include <vector>

#include <QPainterPath>

#include "sheets/CharacterArt.h"

namespace sheets {

class GlyphArt : public CharacterArt {
public:
    int strokeCount(char16_t character) const override;
    void draw(QPainter& painter, char16_t character, const QRectF& box, const Look& look) const override;

private:
    // The pieces in a 1 x 1 box.
    std::vector<QPainterPath> pieces(char16_t character) const;

    mutable std::map<char16_t, std::vector<QPainterPath>> m_pieces;
};

} // namespace sheets
