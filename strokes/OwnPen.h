#pragma once
// Ink drawn with our own pen along centre-lines, for characters whose form in the font is not the one
// children are taught (the digits): a round pen of one width, round at both ends and at every turn, as a
// stroker gives it, so that the outline is smooth at any size.

#include <vector>

#include <QPainterPath>
#include <QPointF>

namespace strokes {

// The outline of strokes drawn along `centreLines` (box units, writing order) with a pen of `halfWidth`:
// each stroke's outline as the stroker makes it (its turns and ends as curves), all turning the same way,
// so that under the winding fill they add up to their union. Throws std::invalid_argument for a centre-line
// of no points.
QPainterPath ownPenGlyph(const std::vector<std::vector<QPointF>>& centreLines, double halfWidth);

} // namespace strokes
