#pragma once
// The stroke checker: was the stroke a child just drew the stroke that was asked for?
//
// A pure function of the expected stroke's pen path and the attempt's points, both in writing-box units (the
// writing box is the square (0, 0)-(1, 1), y pointing down). It needs no other stroke of the character, keeps
// no state and never throws, so it can run on the pen-lift event and in tests and benchmarks alike.
//
// It is kind where a child is unsure and exact where a child is wrong. Accepted: a wobbly or slow line,
// uneven point spacing, a stroke a little off its place, a little too short or too long, a little too small
// or large. Missed: a stroke drawn backwards, a stroke that starts at another stroke's place, a different
// shape (another stroke of the character, a scribble), a tap or a line far too short or too long. The limits
// scale with the stroke's size, so that a voicing mark's short tick is placed as exactly as a long sweep is
// shaped.

#include <span>

#include <QPointF>

namespace practice {

// Why an attempt was missed, in the order the checker asks: the first that applies is given.
enum class Miss {
    None,      // accepted
    Direction, // the attempt follows the stroke backwards
    Start,     // it begins too far from where the stroke begins
    Shape,     // its course, with its place set aside, strays too far from the stroke's
    Length,    // it is far too short (or a tap) or far too long
};

// The limits. Lengths are in writing-box units; `size` is the larger side of the expected stroke's bounding
// box, but never less than `smallestSize` (a dot's size is its neighbourhood, not zero).
struct Tolerances {
    int samples = 48;            // points both paths are resampled to
    double smallestSize = 0.08;  // size below which a stroke counts as this large
    double startPerSize = 0.35;  // the start may be off by this share of the size...
    double startCeiling = 0.11;  // ...but never more than this
    double shapeFloor = 0.015;   // the shape may stray this far...
    double shapePerSize = 0.14;  // ...plus this share of the size...
    double shapeCeiling = 0.09;  // ...but never more than this
    double looseEnds = 0.2;      // share of each path, at either end, the shape may leave unmatched
    double startSlack = 0.1;     // share of the stroke at its start where the attempt may begin
    double coarseStep = 0.015;   // spacing at which lengths are measured: finer wiggles are tremor
    double shortestRatio = 0.65; // attempt length / stroke length, lowest accepted
    double longestRatio = 1.35;  // and highest
};

// What the checker measured, in writing-box units unless noted.
struct Measures {
    double startDistance = 0;  // attempt's first point to the stroke's first stretch (`startSlack`)
    double startTolerance = 0; // the limit for it, from the stroke's size
    double shapeDistance = 0;  // discrete Frechet distance with loose ends, the attempt laid on the stroke
    double reversedShapeDistance = 0; // the same against the stroke reversed
    double shapeTolerance = 0;        // the limit for the shape distance
    double lengthRatio = 0;           // attempt length / stroke length (no unit), both at `coarseStep`
};

struct CheckResult {
    bool accepted = false;
    Miss miss = Miss::None;
    Measures measures;
};

// Checks `attempt` against `expected`. `expected` needs at least two distinct points; an attempt of fewer
// than two distinct points is missed for its length. Points that are not finite are ignored.
CheckResult checkStroke(std::span<const QPointF> expected, std::span<const QPointF> attempt,
                        const Tolerances& tolerances = {});

// The miss's name for logs and test output: "none", "direction", "start", "shape", "length".
const char* missName(Miss miss);

} // namespace practice
