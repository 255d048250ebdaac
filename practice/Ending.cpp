#include "practice/Ending.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

#include "practice/Curve.h"

namespace practice {

namespace {

constexpr double kTurnStep = 0.003; // box units between the points the turn is measured on (a pixel)
constexpr double kStill = 0.004;    // box units: a pen within this of where it lifted stands still
constexpr double kHookSpread = 20;  // degrees: corners along one hook turn within this of each other

double distanceBetween(QPointF a, QPointF b) {
    return std::hypot(a.x() - b.x(), a.y() - b.y());
}

double degreesBetween(QPointF a, QPointF b) {
    const double la = std::hypot(a.x(), a.y()), lb = std::hypot(b.x(), b.y());
    if (la <= 0 || lb <= 0)
        return 0;
    const double cosine = std::clamp(QPointF::dotProduct(a, b) / (la * lb), -1.0, 1.0);
    return std::acos(cosine) * 180 / std::numbers::pi;
}

std::vector<QPointF> evenly(std::span<const QPointF> points, double& length) {
    std::vector<QPointF> finite;
    for (const QPointF& p : points)
        if (std::isfinite(p.x()) && std::isfinite(p.y()) && (finite.empty() || finite.back() != p))
            finite.push_back(p);
    length = pathLength(finite);
    if (finite.size() < 2 || length <= 0)
        return {};
    const int count = std::clamp(static_cast<int>(std::ceil(length / kTurnStep)) + 1, 8, 4000);
    return resample(finite, count);
}

int windowPoints(double length, int count, const EndingLimits& limits) {
    const double window =
        std::clamp(limits.hookWindow * length, limits.hookWindowFloor, limits.hookWindowCeiling);
    return std::max(1, static_cast<int>(std::lround(window / (length / (count - 1)))));
}

// The sharpest turn in the last `hookLongest` of the path: the heading from the turn to the end against the
// heading over a short window before it.
EndTurn endTurn(std::span<const QPointF> points, const EndingLimits& limits) {
    double length = 0;
    const std::vector<QPointF> even = evenly(points, length);
    if (even.empty())
        return {};
    const int count = static_cast<int>(even.size());
    const double step = length / (count - 1);
    const int back = windowPoints(length, count, limits);
    const int last = count - 1;
    const int latest = last - std::max(1, static_cast<int>(std::ceil(limits.hookShortest / step)));
    const int earliest =
        std::max(back, last - static_cast<int>(std::lround(limits.hookLongest * length / step)));
    EndTurn best;
    for (int corner = earliest; corner <= latest; ++corner) {
        const QPointF before = even[std::size_t(corner)] - even[std::size_t(corner - back)];
        const QPointF after = even[std::size_t(last)] - even[std::size_t(corner)];
        const double degrees = degreesBetween(before, after);
        if (degrees > best.degrees)
            best = {degrees, double(last - corner) / last};
    }
    return best;
}

// The index of the point of `model` nearest to `p`, looked for around `around` (an index), within a sixth
// of the model either way: a loop passes its own points again, and the arc lengths say which pass is meant.
int nearestAround(const std::vector<QPointF>& model, QPointF p, int around) {
    const int last = static_cast<int>(model.size()) - 1;
    const int reach = std::max(2, last / 6);
    int best = std::clamp(around, 0, last);
    double bestDistance = distanceBetween(p, model[std::size_t(best)]);
    for (int i = std::max(0, around - reach); i <= std::min(last, around + reach); ++i) {
        const double d = distanceBetween(p, model[std::size_t(i)]);
        if (d < bestDistance)
            bestDistance = d, best = i;
    }
    return best;
}

// How sharply the attempt's end leaves the course of the model: for each possible corner in its last
// `hookLongest`, the heading from the corner to the end against where the model goes from the same place
// (its nearest point) over the same length, running on along its last heading past its end. A hand following
// the model, however far it goes, turns as little as its wobble; a hook turns away.
struct TailTurn {
    double degrees = 0;
    double share = 0;
    int endOnModel = 0; // where the attempt's end lies on the model (index of `model`)
};
TailTurn tailTurn(const std::vector<QPointF>& attempt, double attemptLength,
                  const std::vector<QPointF>& model, double modelLength, const EndingLimits& limits) {
    TailTurn best;
    const int count = static_cast<int>(attempt.size());
    const double step = attemptLength / (count - 1);
    const int last = count - 1;
    const int modelLast = static_cast<int>(model.size()) - 1;
    const double modelStep = modelLength / modelLast;
    // The model's own heading at its end, over a short stretch: a curving end heads where its last bit goes.
    const int back = std::max(1, static_cast<int>(std::lround(limits.hookWindowFloor / modelStep)));
    QPointF heading = model.back() - model[std::size_t(std::max(0, modelLast - back))];
    heading /= std::max(std::hypot(heading.x(), heading.y()), 1e-12);
    const auto along = [&](int from, double length) {
        const double reach = from + length / modelStep;
        if (reach <= modelLast)
            return model[std::size_t(std::lround(reach))];
        return model.back() + heading * ((reach - modelLast) * modelStep);
    };
    const int latest = last - std::max(1, static_cast<int>(std::ceil(limits.hookShortest / step)));
    const int earliest =
        std::max(0, last - static_cast<int>(std::lround(limits.hookLongest * attemptLength / step)));
    const auto onModel = [&](int i) {
        return nearestAround(model, attempt[std::size_t(i)],
                             static_cast<int>(std::lround(double(i) / last * modelLast)));
    };
    best.endOnModel = onModel(last);
    std::vector<double> turns;
    for (int corner = earliest; corner <= latest; ++corner) {
        const QPointF after = attempt[std::size_t(last)] - attempt[std::size_t(corner)];
        const int from = onModel(corner);
        const QPointF reference = along(from, (last - corner) * step) - model[std::size_t(from)];
        turns.push_back(degreesBetween(after, reference));
        best.degrees = std::max(best.degrees, turns.back());
    }
    // Every corner along a hook turns about as much as its first one: the hook begins at the earliest.
    for (std::size_t i = 0; i < turns.size(); ++i) {
        if (turns[i] >= best.degrees - kHookSpread) {
            best.share = double(last - earliest - static_cast<int>(i)) / last;
            break;
        }
    }
    return best;
}

// Where the pen was at time `ms` (samples in time order).
QPointF positionAt(std::span<const PenSample> samples, double ms) {
    if (ms <= samples.front().ms)
        return samples.front().at;
    for (std::size_t i = 1; i < samples.size(); ++i) {
        if (samples[i].ms >= ms) {
            const double span = samples[i].ms - samples[i - 1].ms;
            const double t = span > 0 ? (ms - samples[i - 1].ms) / span : 1.0;
            return samples[i - 1].at + (samples[i].at - samples[i - 1].at) * t;
        }
    }
    return samples.back().at;
}

double median(std::vector<double> values) {
    if (values.empty())
        return 0;
    const auto middle = values.begin() + static_cast<std::ptrdiff_t>(values.size() / 2);
    std::nth_element(values.begin(), middle, values.end());
    return *middle;
}

// Speed, rest and pressure at the lift.
void measureMotion(std::span<const PenSample> samples, const EndingLimits& limits, EndingMeasures& m) {
    const double start = samples.front().ms, lift = samples.back().ms;
    if (samples.size() < 3 || !(lift - start > limits.windowMs))
        return;
    m.timed = true;
    // The stroke's own pace: the median speed over windows of the same span, while the pen was down.
    std::vector<double> speeds;
    for (double t = start + limits.windowMs; t <= lift; t += limits.windowMs / 4)
        speeds.push_back(distanceBetween(positionAt(samples, t - limits.windowMs), positionAt(samples, t)) /
                         limits.windowMs);
    const double pace = median(std::move(speeds));
    const double endSpeed =
        distanceBetween(positionAt(samples, lift - limits.windowMs), samples.back().at) / limits.windowMs;
    m.endSpeedShare = pace > 0 ? endSpeed / pace : 0;
    double stillSince = lift;
    for (std::size_t i = samples.size(); i-- > 0;) {
        if (distanceBetween(samples[i].at, samples.back().at) > kStill)
            break;
        stillSince = samples[i].ms;
    }
    m.restMs = lift - stillSince;

    std::vector<double> pressures;
    for (const PenSample& s : samples)
        if (s.pressure >= 0)
            pressures.push_back(s.pressure);
    if (pressures.size() == samples.size()) {
        const double typical = median(pressures);
        if (typical > 0)
            m.pressureShare = samples.back().pressure / typical;
    }
}

} // namespace

EndTurn centreLineEndTurn(std::span<const QPointF> path, const EndingLimits& limits) {
    return endTurn(path, limits);
}

EndingFault endingFault(EndKind expected, EndKind drawn) {
    if (expected == drawn)
        return EndingFault::None;
    if (expected == EndKind::Flick)
        return EndingFault::FlickMissing;
    if (drawn == EndKind::Flick)
        return EndingFault::FlickAdded;
    return expected == EndKind::Sweep ? EndingFault::SweepAsStop : EndingFault::StopAsSweep;
}

EndingJudgement judgeEnding(std::span<const PenSample> attempt, std::span<const QPointF> expected,
                            EndKind expectedKind, const EndingLimits& limits) {
    EndingJudgement judgement;
    EndingMeasures& m = judgement.measures;
    std::vector<PenSample> samples;
    samples.reserve(attempt.size());
    for (const PenSample& s : attempt)
        if (std::isfinite(s.at.x()) && std::isfinite(s.at.y()) && std::isfinite(s.ms))
            samples.push_back(s);
    if (samples.size() < 2) {
        judgement.drawn = expectedKind == EndKind::Flick ? EndKind::Stop : expectedKind;
        judgement.fault = endingFault(expectedKind, judgement.drawn);
        return judgement;
    }

    double drawnLength = 0, modelLength = 0;
    const std::vector<PenSample>& kept = samples;
    const std::vector<QPointF> drawnEven = evenly(positionsOf(kept), drawnLength);
    const std::vector<QPointF> modelEven = evenly(expected, modelLength);
    bool hooked = false;
    if (!drawnEven.empty() && !modelEven.empty()) {
        const TailTurn turn = tailTurn(drawnEven, drawnLength, modelEven, modelLength, limits);
        m.hookTurn = turn.degrees;
        m.hookShare = turn.share;
        hooked = turn.degrees >= limits.hookTurnDegrees;
        // Where the centre-line itself ends in its hook, the flick is following it: the attempt's end keeps
        // closer to the line with its hook than to the line without it, run on straight.
        const EndTurn own = endTurn(expected, limits);
        if (expectedKind == EndKind::Flick && own.degrees >= limits.hookTurnDegrees) {
            const auto keep =
                static_cast<std::size_t>(std::lround((1 - own.share) * (modelEven.size() - 1))) + 1;
            std::vector<QPointF> straight(modelEven.begin(),
                                          modelEven.begin() +
                                              static_cast<std::ptrdiff_t>(std::max<std::size_t>(keep, 2)));
            const TailTurn unhooked =
                tailTurn(drawnEven, drawnLength, straight, pathLength(straight), limits);
            hooked = unhooked.degrees > turn.degrees;
            m.hookTurn = unhooked.degrees - turn.degrees;
            m.hookShare = unhooked.share;
        }
    }

    measureMotion(samples, limits, m);
    if (hooked) {
        judgement.drawn = EndKind::Flick;
    } else if (!m.timed) {
        // Without times only a flick can be told: a stop and a sweep pass as what was asked.
        judgement.drawn = expectedKind == EndKind::Flick ? EndKind::Stop : expectedKind;
    } else {
        const bool thinning = m.pressureShare >= 0 && m.pressureShare < limits.thinningShare;
        const bool resting = m.endSpeedShare < limits.restSpeedShare && !(thinning && m.restMs <= 0);
        judgement.drawn = resting ? EndKind::Stop : EndKind::Sweep;
    }
    judgement.fault = endingFault(expectedKind, judgement.drawn);
    return judgement;
}

const char* endKindName(EndKind kind) {
    switch (kind) {
    case EndKind::Stop:
        return "stop";
    case EndKind::Flick:
        return "flick";
    case EndKind::Sweep:
        return "sweep";
    }
    return "?";
}

const char* endingFaultName(EndingFault fault) {
    switch (fault) {
    case EndingFault::None:
        return "none";
    case EndingFault::SweepAsStop:
        return "sweep as stop";
    case EndingFault::StopAsSweep:
        return "stop as sweep";
    case EndingFault::FlickMissing:
        return "flick missing";
    case EndingFault::FlickAdded:
        return "flick added";
    }
    return "?";
}

} // namespace practice
