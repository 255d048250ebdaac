#pragma once
// The stroke checker: was the stroke a child just drew the stroke that was asked for?
//
// A pure function of the expected stroke's pen path and the attempt's points, both in writing-box units (the
// writing box is the square (0, 0)-(1, 1), y pointing down). It needs no other stroke of the character, keeps
// no state and never throws, so it can run on the pen-lift event and in tests and benchmarks alike.
//
// It is kind where a child is unsure and exact where a child is wrong. Accepted: a wobbly or slow line,
// uneven point spacing, a stroke a little off its place, a little too short or too long, a little too small
// or large. Missed: a stroke drawn backwards, a stroke that starts or ends at another stroke's place, a
// different shape (another stroke of the character, a scribble), a tap or a line far too short or too long,
// and any attempt holding a point that is not a number (no hand gives one: the input is broken). The limits
// scale with the stroke's size, so that a voicing mark's short tick is placed as exactly as a long sweep is
// shaped.

#include <span>

#include <QPointF>

namespace practice {

// Why an attempt was missed, in the order the checker asks: the first that applies is given.
enum class Miss {
    None,      // accepted
    NotFinite, // a coordinate is infinite or not a number
    Direction, // the attempt follows the stroke backwards
    Start,     // it begins too far from where the stroke begins
    Shape,     // its course, with its place set aside, strays too far from the stroke's
    Length,    // it is far too short (or a tap) or far too long
    End,       // it ends too far from where the stroke ends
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
    double endPerSize = 0.35;    // the end may be off by this share of the size...
    double endCeiling = 0.11;    // ...but never more than this
    double endSlack = 0.25;      // share of the stroke at its end, and as far again past it, where it may end
    double coarseStep = 0.015;   // spacing at which lengths are measured: finer wiggles are tremor
    double shortestRatio = 0.65; // attempt length / stroke length, lowest accepted
    double longestRatio = 1.35;  // and highest
};

// What the checker measured, in writing-box units unless noted.
struct Measures {
    double startDistance = 0;  // attempt's first point to the stroke's first stretch (`startSlack`)
    double startTolerance = 0; // the limit for it, from the stroke's size
    double endDistance = 0;   // attempt's last point to the stroke's last stretch and its run-on (`endSlack`)
    double endTolerance = 0;  // the limit for it
    double shapeDistance = 0; // discrete Frechet distance with loose ends, the attempt laid on the stroke
    double reversedShapeDistance = 0; // the same against the stroke reversed
    double shapeTolerance = 0;        // the limit for the shape distance
    // Attempt length / stroke length (no unit), both by steadyLength() at `coarseStep`, so that the figure
    // does not depend on how densely the input device samples the line.
    double lengthRatio = 0;
};

struct CheckResult {
    bool accepted = false;
    Miss miss = Miss::None;
    Measures measures;
};

// Checks `attempt` against `expected`. `expected` needs at least two distinct points; an attempt of fewer
// than two distinct points is missed for its length, one with a point that is not finite for that.
CheckResult checkStroke(std::span<const QPointF> expected, std::span<const QPointF> attempt,
                        const Tolerances& tolerances = {});

// The length of `points` walked through the means of runs of points about `step` across (the ends as they
// are): jitter finer than `step` adds next to nothing, however many points carry it.
double steadyLength(std::span<const QPointF> points, double step);

// The miss's name for logs and test output: "none", "not finite", "direction", "start", "shape", "length",
// "end".
const char* missName(Miss miss);

} // namespace practice
