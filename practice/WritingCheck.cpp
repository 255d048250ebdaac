#include "practice/WritingCheck.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace practice {

namespace {

Placement placementFor(std::span<const StrokePair> placedSoFar, const ModelStroke& stroke,
                       std::span<const QPointF> drawn, const PlacementLimits& limits) {
    if (!placedSoFar.empty())
        return fitPlacement(placedSoFar, limits);
    // Nothing placed yet: the stroke itself says where the character goes, within the limits.
    const StrokePair own{stroke.path, drawn};
    return fitPlacement(std::span(&own, 1), limits);
}

Fault faultOf(const CheckResult& check) {
    switch (check.miss) {
    case Miss::None:
        return Fault::None;
    case Miss::NotFinite:
        return Fault::NotFinite;
    case Miss::Direction:
        return Fault::Reversed;
    case Miss::Start:
        return Fault::StartFar;
    case Miss::End:
        return Fault::EndFar;
    case Miss::Shape:
        return Fault::Shape;
    case Miss::Length:
        return check.measures.lengthRatio < 1 ? Fault::TooShort : Fault::TooLong;
    }
    return Fault::Shape;
}

} // namespace

double closeness(const CheckResult& r, const Tolerances& limits) {
    const Measures& m = r.measures;
    if (m.shapeTolerance <= 0 || m.startTolerance <= 0 || m.endTolerance <= 0)
        return std::numeric_limits<double>::infinity(); // a tap or broken input: no course at all
    const double length = m.lengthRatio < 1 ? limits.shortestRatio / std::max(m.lengthRatio, 1e-9)
                                            : m.lengthRatio / limits.longestRatio;
    return std::max({m.startDistance / m.startTolerance, m.shapeDistance / m.shapeTolerance, length,
                     m.endDistance / m.endTolerance});
}

Feedback judgeWrittenStroke(std::span<const ModelStroke> model, int expected,
                            std::span<const StrokePair> placedSoFar, std::span<const PenSample> attempt,
                            const WritingOptions& options) {
    Feedback feedback;
    const std::vector<QPointF> drawn = positionsOf(attempt);
    const ModelStroke& want = model[static_cast<std::size_t>(expected)];
    feedback.placement = placementFor(placedSoFar, want, drawn, options.placement);
    const std::vector<QPointF> placed = feedback.placement.map(want.path);
    feedback.check = checkStroke(placed, drawn, options.tolerances);

    if (feedback.check.accepted) {
        feedback.accepted = true;
        if (options.checkEndings) {
            feedback.endingChecked = true;
            feedback.ending = judgeEnding(attempt, placed, want.end);
        }
        return feedback;
    }
    feedback.fault = faultOf(feedback.check);
    if (feedback.fault == Fault::NotFinite || feedback.fault == Fault::Reversed)
        return feedback;

    // Another stroke of the character, earlier or later, that the attempt passes for: the closest.
    double best = std::numeric_limits<double>::infinity();
    for (std::size_t k = 0; k < model.size(); ++k) {
        if (static_cast<int>(k) == expected)
            continue;
        const Placement placement = placedSoFar.empty()
                                        ? placementFor(placedSoFar, model[k], drawn, options.placement)
                                        : feedback.placement;
        const CheckResult other = checkStroke(placement.map(model[k].path), drawn, options.tolerances);
        if (!other.accepted)
            continue;
        const double near = closeness(other, options.tolerances);
        if (near < best) {
            best = near;
            feedback.matchedStroke = static_cast<int>(k);
        }
    }
    if (feedback.matchedStroke >= 0)
        feedback.fault = Fault::OtherStroke;
    return feedback;
}

const char* faultName(Fault fault) {
    switch (fault) {
    case Fault::None:
        return "none";
    case Fault::NotFinite:
        return "not finite";
    case Fault::OtherStroke:
        return "other stroke";
    case Fault::Reversed:
        return "reversed";
    case Fault::StartFar:
        return "start far";
    case Fault::EndFar:
        return "end far";
    case Fault::Shape:
        return "shape";
    case Fault::TooShort:
        return "too short";
    case Fault::TooLong:
        return "too long";
    }
    return "?";
}

} // namespace practice
