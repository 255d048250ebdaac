#pragma once
// Synthetic attempts for tuning and testing the stroke checker: what a child's hand makes of a stroke's
// centre-line, and what it makes when it is not tracing that stroke at all.
//
// Everything is in writing-box units (box = (0, 0)-(1, 1)). Each attempt ends as a mouse would report it on
// a 360-pixel box: points on a whole-pixel grid, spaced as the hand's speed gives them, with repeats where it
// rests; timed attempts add the time of each event and how the stroke ends (stop, sweep, flick). The
// generator is seeded and deterministic: the same seed gives the same attempts on every machine (its own
// uniform draws from std::mt19937_64, no library distributions).

#include <cstdint>
#include <random>
#include <span>
#include <vector>

#include <QPointF>

#include "practice/Ending.h"
#include "practice/PenSample.h"
#include "practice/Placement.h"

namespace practice {

// The ways a child's stroke differs from the centre-line. Each kind applies one of them, at a random strength
// up to the limit given, on top of an evenly paced hand; `Child` applies all at once at gentler strengths.
enum class Distortion {
    Wobble,      // smooth sideways wander along the stroke, up to 0.025 box
    Tremor,      // a slow, shaky hand: dense points with 0.004-box jitter and rests
    UnevenSpeed, // speed changing from 0.2x to 3x along the stroke, pauses; very uneven point spacing
    Misplaced,   // the whole stroke shifted, up to 0.06 box and at most a quarter of the stroke's size
    Overshoot,   // runs on past the end along its last direction by 5-20 % of its length
    Undershoot,  // stops short by 5-20 % of its length
    DroppedEnds, // the first and last points lost (pen down late, lifted early): up to 10 % at each end
    Resized,     // drawn 0.85-1.15 times as large, about its middle
    Child,       // all of the above together, each at up to 60 % of its strength
};

// Shapes that are no stroke at all, starting at the stroke's own start (so that only their course gives them
// away), as large as the stroke but at least 0.15 box across.
enum class Scribble {
    ZigZag,  // back and forth 4-9 times over the stroke's place
    Circles, // round and round 2-4 times
    Tap,     // the pen put down and lifted: one to three points
    Tangle,  // 5-11 lines, each turning 100-170 degrees back from the one before
};

// How a child gets the order of a character's strokes wrong.
enum class OrderMistake {
    None,    // as taught
    Swapped, // two neighbouring strokes drawn the other way round
    Skipped, // a stroke left out (the rest drawn in order)
};

const char* distortionName(Distortion kind);
const char* scribbleName(Scribble kind);
std::span<const Distortion> allDistortions();
std::span<const Scribble> allScribbles();

class AttemptGenerator {
public:
    explicit AttemptGenerator(std::uint64_t seed) : m_engine(seed) {}

    // A child's attempt at the stroke `centreLine` (at least two distinct points) with distortion `kind`.
    // `strength` scales the distortion's limits: 2 draws up to twice as far off, to see the checker's margin.
    std::vector<QPointF> attempt(std::span<const QPointF> centreLine, Distortion kind, double strength = 1);
    // The same as timed samples, one event every 8 ms, ending as `drawn` ends (for a stroke taught as
    // `taught`):
    //   Stop:  slowing over the last 15 % of the stroke, then resting 50-300 ms before the lift;
    //   Sweep: lifted while still moving at 30-100 % of the stroke's speed;
    //   Flick: a hook of 3-10 % of the stroke's length turning 100-150 degrees, drawn quickly.
    // Where a flick's centre-line already ends in its hook, the flick follows it and other endings leave
    // it out. `pressure`: report a pen's pressure, thinning towards a sweep's lift.
    std::vector<PenSample> timedAttempt(std::span<const QPointF> centreLine, EndKind taught, EndKind drawn,
                                        Distortion kind = Distortion::Child, double strength = 1,
                                        bool pressure = false);
    // The order in which a child draws a character of `count` strokes with `mistake`, at stroke `at` (the
    // first of the two swapped, or the one left out; -1: a random one). Needs two strokes for a mistake.
    std::vector<int> strokeOrder(int count, OrderMistake mistake, int at = -1);
    // Where a child puts a whole character in the empty box: shifted up to 0.15 box, scaled 0.7-1.2.
    Placement placement();
    // A scribble of kind `kind` around the place of `centreLine`.
    std::vector<QPointF> scribble(std::span<const QPointF> centreLine, Scribble kind);

    // A uniform number in [low, high).
    double uniform(double low, double high);

private:
    std::mt19937_64 m_engine;
};

} // namespace practice
