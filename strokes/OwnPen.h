#pragma once
// Ink drawn with our own pen along centre-lines, for characters whose form in the font is not the one
// children are taught (the digits): a round pen of one width, round at both ends and at every turn, as a
// stroker gives it, so that the outline is smooth at any size.

#include <vector>

#include <QPainterPath>

namespace strokes {

// The outline of strokes drawn along `centreLines` (box units, writing order; lines and curves) with a pen of
// `halfWidth`: each stroke's outline as the stroker makes it (curves along curves and round at turns and
// ends), all turning the same way, so that under the winding fill they add up to their union.
QPainterPath ownPenGlyph(const std::vector<QPainterPath>& centreLines, double halfWidth);

} // namespace strokes
