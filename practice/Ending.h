#pragma once
// How a stroke ended, judged from the pen's motion: a stop (とめ) slows to rest before the pen lifts; a sweep
// (はらい) is still moving when it lifts, and thinning where the pen reports pressure; a flick (はね) turns
// sharply in its last few per cent while moving.
//
// A pure function of the attempt's timed samples and the expected stroke's path, both in writing-box units;
// it never throws. A hook is measured against the expected path's own course, so that an end that curves
// (a loop, a bend) is not taken for a flick the hand merely follows, and a flick whose centre-line already
// holds its hook is drawn by following it.

#include <span>

#include <QPointF>

#include "practice/PenSample.h"

namespace practice {

// The taught endings, in the stroke library's order (strokes::EndKind).
enum class EndKind { Stop = 0, Flick = 1, Sweep = 2 };

// What was wrong with an ending, from the drawn one against the expected one.
enum class EndingFault {
    None,
    SweepAsStop,  // a はらい stopped at rest
    StopAsSweep,  // a とめ lifted while moving
    FlickMissing, // a はね left out
    FlickAdded,   // a hook where there is none
};

struct EndingLimits {
    double restSpeedShare = 0.2; // the last moments' speed, as a share of the stroke's, below which it rests
    double windowMs = 40;        // the last moments: this long before the lift
    double thinningShare = 0.6;  // pressure at the lift, as a share of the stroke's, below which it thins
    double hookTurnDegrees = 60; // a hook turns at least this much more than the centre-line's own end...
    double hookLongest = 0.2;    // ...within this share of the stroke's length at its end
    double hookWindow = 0.1;     // the heading before the turn, over this share of the length (box units
    double hookWindowFloor = 0.02; // at least this, at most `hookWindowCeiling`)
    double hookWindowCeiling = 0.08;
    double hookShortest = 0.006; // box units: a hook shorter than two pixels is the mouse's grid
};

struct EndingMeasures {
    double endSpeedShare = 0;  // speed over the last `windowMs` / the stroke's median speed
    double restMs = 0;         // how long the pen stood still before lifting
    double pressureShare = -1; // pressure at the lift / median pressure; -1 without pressure
    double hookTurn = 0;       // degrees the attempt's end turns away from the centre-line's course
    double hookShare = 0;      // length after the turn / the stroke's length
    bool timed = false;        // the samples carry times (else only a flick can be told)
};

struct EndingJudgement {
    EndKind drawn = EndKind::Stop;
    EndingFault fault = EndingFault::None;
    EndingMeasures measures;
};

// The ending drawn in `attempt`, judged against `expected` (the expected stroke's path, placed as the
// attempt is judged against it) whose taught ending is `expectedKind`.
EndingJudgement judgeEnding(std::span<const PenSample> attempt, std::span<const QPointF> expected,
                            EndKind expectedKind, const EndingLimits& limits = {});

// The sharpest turn a path makes at its end (within EndingLimits::hookLongest of its length): how many
// degrees, and the share of the length after it.
struct EndTurn {
    double degrees = 0;
    double share = 0;
};
EndTurn centreLineEndTurn(std::span<const QPointF> path, const EndingLimits& limits = {});

// What drawing `drawn` where `expected` is taught is called.
EndingFault endingFault(EndKind expected, EndKind drawn);

const char* endKindName(EndKind kind);          // "stop", "flick", "sweep"
const char* endingFaultName(EndingFault fault); // "none", "sweep as stop", ...

} // namespace practice
