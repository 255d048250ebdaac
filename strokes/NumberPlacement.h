#pragma once
// Where each stroke's number stands (used when the stroke file is made; the result is stored in it).
//
// A number is a disc of radius kNumberRadius beside its stroke's start: on paper, clear of the finished
// character's ink, at least a disc's diameter plus kNumberGap from every other number, inside the box, and
// as close as that allows to the point just behind where the pen sets off.

#include <vector>

#include <QPainterPath>
#include <QPointF>

namespace strokes {

inline constexpr double kNumberGap = 1.5;       // box units between two numbers' discs
inline constexpr double kNumberClearance = 0.5; // box units of paper between a number's disc and the ink

// `glyph`: the finished ink; `penPaths`: each stroke's pen path, in writing order. Returns each number's
// centre, in box units.
std::vector<QPointF> placeNumbers(const QPainterPath& glyph,
                                  const std::vector<std::vector<QPointF>>& penPaths);

} // namespace strokes
