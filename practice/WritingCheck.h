#pragma once
// The checker for writing from memory (かいてみる): one stroke of a character judged against the model with
// nothing on screen to copy, and feedback that says what was wrong.
//
// Where the child puts the character is theirs: the first stroke is laid on the model with a placement fitted
// to it (within PlacementLimits), later strokes against the model placed as the strokes accepted so far were.
// A refused stroke is named: another stroke of the character (which one), backwards, begun or ended far,
// the wrong shape, too short or too long. An accepted stroke's ending is judged as well (Ending.h).
//
// A pure function of its arguments (writing-box units); it keeps no state and never throws. Called on the
// pen lift, on the UI thread, and from tests and benchmarks.

#include <span>
#include <vector>

#include <QPointF>

#include "practice/Ending.h"
#include "practice/PenSample.h"
#include "practice/Placement.h"
#include "practice/StrokeCheck.h"

namespace practice {

// A stroke of the model: its pen path (box units, writing order) and its taught ending.
struct ModelStroke {
    std::vector<QPointF> path;
    EndKind end = EndKind::Stop;
};

// What was wrong with a refused stroke.
enum class Fault {
    None,        // accepted (its ending may still be wrong: Feedback::ending)
    NotFinite,   // broken input
    OtherStroke, // it is another stroke of the character: Feedback::matchedStroke
    Reversed,    // the right stroke, drawn backwards
    StartFar,    // begun far from where the stroke begins
    EndFar,      // ended far from where it ends
    Shape,       // not the stroke's shape
    TooShort,
    TooLong,
};

struct Feedback {
    bool accepted = false;
    Fault fault = Fault::None;
    int matchedStroke = -1; // with Fault::OtherStroke: the stroke it matches (0-based)
    bool endingChecked = false;
    EndingJudgement ending; // when endingChecked
    CheckResult check;      // the shape checker's verdict against the expected stroke
    Placement placement;    // the placement the stroke was judged with

    bool endingRight() const { return !endingChecked || ending.fault == EndingFault::None; }
};

struct WritingOptions {
    bool checkEndings = true;
    // An accepted stroke is taken for another one only when that one fits this much closer (its closeness
    // below this share of the expected stroke's)...
    double otherStrokeShare = 0.6;
    // ...or, for a first stroke (each stroke fitted on the attempt alone, its placement's unlikeliness
    // added), when that one's closeness is lower by this much.
    double firstStrokeMargin = 0.3;
    // A refused stroke is named after another it nearly is (its closeness, plus the placement's unlikeliness
    // for a first stroke, below this, and below this share of the expected stroke's): a stroke drawn where
    // another goes is most often that one a little off, and naming it says more than "the wrong shape".
    double nearlyOther = 4;
    double nearlyShare = 0.8;
    // What needing the whole of the placement's leeway adds to a stroke's closeness when strokes are
    // compared.
    double leewayCost = 0.7;
    Tolerances tolerances;
    PlacementLimits placement;
};

// Judges `attempt` as stroke `expected` of `model`, the strokes accepted before it being `placedSoFar`
// (each model stroke with the child's drawing of it; may be empty). `expected` must index `model`.
Feedback judgeWrittenStroke(std::span<const ModelStroke> model, int expected,
                            std::span<const StrokePair> placedSoFar, std::span<const PenSample> attempt,
                            const WritingOptions& options = {});

// How far a verdict lies from the other side: the largest measure over its limit (below 1: accepted, unless
// backwards). Used to pick the stroke an attempt matches best.
double closeness(const CheckResult& result, const Tolerances& tolerances = {});

const char* faultName(Fault fault); // "none", "other stroke", "reversed", ...

} // namespace practice
