#pragma once
// Ink drawn with our own pen along centre-lines, for characters whose form in the font is not the one
// children are taught (the digits). The pen's ends match the font's: a firm round stop, a flick that thins
// out as it leaves, a sweep that tapers to a point.

#include <vector>

#include <QPainterPath>
#include <QPointF>

#include "strokes/Character.h"

namespace strokes {

// The outline of strokes drawn along `centreLines` (box units, writing order) with a pen of `halfWidth`,
// each ending as `ends` says. Throws std::invalid_argument if the two lists differ in length.
QPainterPath ownPenGlyph(const std::vector<std::vector<QPointF>>& centreLines,
                         const std::vector<EndKind>& ends, double halfWidth);

} // namespace strokes
