#include "practice/WritingCheck.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "practice/Curve.h"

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

namespace {

// Box units: an attempt that begins farther than this from both ends of a stroke is not that stroke (no
// stroke's start may be off by more than the checker's start ceiling and the placement's leeway).
constexpr double kNear = 0.2;

// A first stroke's course that follows the stroke reversed within this many times the shape's limit, and
// this many times better than the stroke forwards, is the stroke backwards.
constexpr double kLooseReversed = 1.5;
constexpr double kClearlyReversed = 3;

struct Placed {
    CheckResult check;
    Placement placement;
    double score = std::numeric_limits<double>::infinity(); // closeness, and how unlikely the placement is
};

// Stroke `stroke` checked as placed by `placement` (fitted to `placedCount` strokes before it; with none,
// to the attempt itself), with the leeway a guessed placement needs.
Placed checkPlaced(const ModelStroke& stroke, Placement placement, int placedCount,
                   std::span<const QPointF> drawn, const WritingOptions& options) {
    Placed out{checkStroke(placement.map(stroke.path), drawn, options.tolerances), placement};
    double leewayUsed = 0; // share of the leeway the stroke needed
    if (!out.check.accepted && placedCount > 0 &&
        (out.check.miss == Miss::Start || out.check.miss == Miss::End)) {
        // The placement is a guess from a few strokes, each drawn a little off: a stroke that misses only by
        // its place may sit up to the leeway from where the guess puts it.
        const std::vector<QPointF> placed = placement.map(stroke.path);
        // A small stroke (a voicing tick) is told from its neighbour by its place: it gets less.
        const double leeway = std::min(options.placement.leeway / std::sqrt(static_cast<double>(placedCount)),
                                       options.placement.leewayPerSize *
                                           std::max(extentOf(placed), options.tolerances.smallestSize));
        QPointF residual = centroid(resample(drawn, 24)) - centroid(resample(placed, 24));
        const double reach = std::hypot(residual.x(), residual.y());
        if (reach > leeway)
            residual *= leeway / reach;
        Placement moved = placement;
        moved.shift += residual;
        const CheckResult second = checkStroke(moved.map(stroke.path), drawn, options.tolerances);
        if (second.accepted) {
            out = {second, moved};
            leewayUsed = std::hypot(residual.x(), residual.y()) / leeway;
        }
    }
    // Needing the leeway makes a stroke a less likely match than one that fits where the placement puts it.
    out.score = closeness(out.check, options.tolerances) + options.leewayCost * leewayUsed;
    if (placedCount == 0) {
        // Fitted to the attempt alone, any stroke of a like shape fits somewhere: the likelier placement
        // wins.
        const PlacementLimits& limits = options.placement;
        out.score += std::hypot(placement.shift.x(), placement.shift.y()) / limits.farthest +
                     std::abs(std::log(placement.scale)) / std::log(limits.largest);
    }
    return out;
}

// Whether the attempt could be stroke `stroke` at all: it begins near enough to one of its ends, or, where
// only a stroke that passes counts (`passingOnly`), to its start (no farther than the start's limit, the
// placement's leeway and the stroke's first stretch allow).
bool worthChecking(const ModelStroke& stroke, const Placement& placement, int placedCount,
                   std::span<const QPointF> drawn, bool passingOnly) {
    if (placedCount == 0)
        return true;
    const QPointF start = placement.map(stroke.path.front()), end = placement.map(stroke.path.back());
    const QPointF d = drawn.front();
    const double near = passingOnly ? 0.3 : 0.25;
    return std::hypot(d.x() - start.x(), d.y() - start.y()) < near ||
           (!passingOnly && std::hypot(d.x() - end.x(), d.y() - end.y()) < near);
}

// The attempt up to where its hook begins (`hookShare` of its length from the end).
std::vector<QPointF> withoutHook(const std::vector<QPointF>& drawn, double hookShare) {
    const double keep = pathLength(drawn) * (1 - hookShare);
    std::vector<QPointF> out{drawn.front()};
    double walked = 0;
    for (std::size_t i = 1; i < drawn.size(); ++i) {
        walked += std::hypot(drawn[i].x() - drawn[i - 1].x(), drawn[i].y() - drawn[i - 1].y());
        if (walked > keep)
            break;
        out.push_back(drawn[i]);
    }
    return out;
}

} // namespace

Feedback judgeWrittenStroke(std::span<const ModelStroke> model, int expected,
                            std::span<const StrokePair> placedSoFar, std::span<const PenSample> attempt,
                            const WritingOptions& options) {
    Feedback feedback;
    const std::vector<QPointF> drawn = positionsOf(attempt);
    const ModelStroke& want = model[static_cast<std::size_t>(expected)];
    const int placedCount = static_cast<int>(placedSoFar.size());
    // The strokes placed so far give every stroke the same placement: fitted once.
    const Placement sharedPlacement =
        placedSoFar.empty() ? Placement{} : fitPlacement(placedSoFar, options.placement);
    const auto placementOf = [&](const ModelStroke& stroke, std::span<const QPointF> path) {
        return placedSoFar.empty() ? placementFor(placedSoFar, stroke, path, options.placement)
                                   : sharedPlacement;
    };
    Placed mine = checkPlaced(want, placementOf(want, drawn), placedCount, drawn, options);
    if (!mine.check.accepted &&
        (mine.check.miss == Miss::End || mine.check.miss == Miss::Length || mine.check.miss == Miss::Shape)) {
        // A hook is the ending, not the course: judged without it, the stroke may be right with a flick
        // (wanted or not).
        const EndingJudgement hook = judgeEnding(attempt, mine.placement.map(want.path), want.end);
        if (hook.drawn == EndKind::Flick) {
            const std::vector<QPointF> course = withoutHook(drawn, hook.measures.hookShare);
            const Placed trimmed = checkPlaced(want, placementOf(want, course), placedCount, course, options);
            if (trimmed.check.accepted)
                mine = trimmed;
        }
    }
    feedback.check = mine.check;
    feedback.placement = mine.placement;
    feedback.fault = faultOf(mine.check);
    if (feedback.fault == Fault::NotFinite)
        return feedback;
    if (feedback.fault != Fault::Reversed && placedCount == 0) {
        // The first stroke drawn backwards fits the model only when the fit is made backwards too.
        ModelStroke backwards = want;
        std::reverse(backwards.path.begin(), backwards.path.end());
        const Placement turned = placementOf(backwards, drawn);
        const CheckResult reversed = checkStroke(turned.map(want.path), drawn, options.tolerances);
        // It is the stroke backwards when the stroke laid backwards is what was drawn, or when its course
        // (its place set aside) is the stroke's reversed, and clearly not the stroke's. Laid backwards, a
        // long winding stroke is placed less well than forwards: a course that follows the reversed stroke
        // far better than the stroke itself is backwards even a little beyond the shape's limit, whatever
        // its start says.
        const auto courseReversed = [](const Measures& m) {
            return m.reversedShapeDistance <= m.shapeTolerance &&
                   2 * m.reversedShapeDistance <= m.shapeDistance;
        };
        const auto clearlyReversed = [](const Measures& m) {
            return m.reversedShapeDistance <= kLooseReversed * m.shapeTolerance &&
                   kClearlyReversed * m.reversedShapeDistance <= m.shapeDistance;
        };
        if (courseReversed(mine.check.measures) || clearlyReversed(reversed.measures) ||
            checkStroke(turned.map(backwards.path), drawn, options.tolerances).accepted) {
            feedback.check = reversed;
            feedback.placement = turned;
            feedback.fault = Fault::Reversed;
            return feedback;
        }
    }
    // Backwards is the verdict, unless another stroke passes for what was drawn: a stroke of the character
    // drawn again, or one going the other way where this one lies, is that stroke, not this one reversed.
    // A first stroke's placement is the attempt's own, so any stroke of a like course passes: it stays
    // backwards.
    if (feedback.fault == Fault::Reversed && placedCount == 0)
        return feedback;
    const bool backwards = feedback.fault == Fault::Reversed;

    // Another stroke of the character, earlier or later, that the attempt is: the closest that passes.
    // Taken over an accepted one only when it fits clearly better (strokes alike and side by side).
    // A refused stroke that no other passes for either is still named after one it nearly is, when that
    // one is clearly nearer than the stroke asked for.
    // A first stroke's scores carry how unlikely each stroke's own placement is, an amount much the same
    // for strokes alike: there the difference, not the share, says which is likelier.
    double best = !mine.check.accepted ? std::numeric_limits<double>::infinity()
                  : placedCount == 0   ? mine.score - options.firstStrokeMargin
                                       : mine.score * options.otherStrokeShare;
    int nearest = -1;
    double nearestScore = std::min(options.nearlyOther, mine.score * options.nearlyShare);
    for (std::size_t k = 0; k < model.size(); ++k) {
        if (static_cast<int>(k) == expected)
            continue;
        const Placement placement = placementOf(model[k], drawn);
        if (!worthChecking(model[k], placement, placedCount, drawn, mine.check.accepted || backwards))
            continue;
        const Placed other = checkPlaced(model[k], placement, placedCount, drawn, options);
        if (other.check.accepted && other.score < best) {
            best = other.score;
            feedback.matchedStroke = static_cast<int>(k);
        } else if (!mine.check.accepted && !backwards && other.check.miss != Miss::Direction &&
                   other.score < nearestScore) {
            nearestScore = other.score;
            nearest = static_cast<int>(k);
        }
    }
    if (feedback.matchedStroke < 0 && nearest >= 0)
        feedback.matchedStroke = nearest;
    // A stroke drawn again over one the child has drawn already is that one, wherever the model would put it.
    const double mineScore = mine.check.accepted ? mine.score : std::numeric_limits<double>::infinity();
    for (const StrokePair& earlier : placedSoFar) {
        if (earlier.stroke < 0 || earlier.stroke == expected || earlier.drawn.size() < 2)
            continue;
        const QPointF from = drawn.front() - earlier.drawn.front();
        if (std::hypot(from.x(), from.y()) > kNear)
            continue;
        const CheckResult over = checkStroke(earlier.drawn, drawn, options.tolerances);
        if (over.accepted && closeness(over, options.tolerances) < std::min(best, mineScore)) {
            best = closeness(over, options.tolerances);
            feedback.matchedStroke = earlier.stroke;
        }
    }
    if (feedback.matchedStroke >= 0) {
        feedback.fault = Fault::OtherStroke;
        return feedback;
    }
    if (backwards)
        return feedback;
    if (mine.check.accepted) {
        feedback.accepted = true;
        if (options.checkEndings) {
            feedback.endingChecked = true;
            feedback.ending = judgeEnding(attempt, mine.placement.map(want.path), want.end);
        }
    }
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
