#pragma once
// Where each stroke's number stands (used when the stroke file is made; the result is stored in it).
//
// A number is a disc of radius kNumberRadius beside its stroke's start: on paper, clear of the finished
// character's ink, at least a disc's diameter plus kNumberGap from every other number, inside the box,
// nearer (by kNumberLead) its own stroke's start than any other stroke's start or path (only than its start
// where the stroke sets off on the other's path, within kOnAnotherPath: no disc can be nearer a point than a
// line through it; two strokes from one point are told apart by which side of it their pens come from),
// never across another stroke's path from its own start, and as close as that allows to the point just
// behind where the pen sets off.

#include <vector>

#include <QPainterPath>
#include <QPointF>

namespace strokes {

inline constexpr double kNumberGap = 1.5;       // box units between two numbers' discs
inline constexpr double kNumberClearance = 0.5; // box units of paper between a number's disc and the ink
inline constexpr double kNumberLead = 1.0;      // box units nearer its own start than any other stroke
inline constexpr double kOnAnotherPath = 4.5;   // a start this near another stroke's path sets off on it
inline constexpr double kSameStart = 1.0;       // two starts this near are one point (５)
inline constexpr double kStartClear = 0.5;      // a path this near a start does not count as between

// `glyph`: the finished ink; `penPaths`: each stroke's pen path, in writing order. Returns each number's
// centre, in box units.
std::vector<QPointF> placeNumbers(const QPainterPath& glyph,
                                  const std::vector<std::vector<QPointF>>& penPaths);

} // namespace strokes
