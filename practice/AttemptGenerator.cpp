#include "practice/AttemptGenerator.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>

#include "practice/Curve.h"

namespace practice {

namespace {

constexpr double kPixel = 1.0 / 360; // one mouse step on the panel's writing box
constexpr double kDenseStep = 0.002; // spacing of the smooth path the hand follows
constexpr double kTwoPi = 2 * std::numbers::pi;
constexpr double kEventMs = 8; // a mouse's report rate: 125 events a second

double lengthOf(QPointF v) {
    return std::hypot(v.x(), v.y());
}

std::vector<QPointF> dense(std::span<const QPointF> points) {
    const int count = std::max(8, static_cast<int>(std::ceil(pathLength(points) / kDenseStep)) + 1);
    return resample(points, count);
}

// The unit normal at each point, from its neighbours.
std::vector<QPointF> normals(const std::vector<QPointF>& points) {
    std::vector<QPointF> out(points.size());
    for (std::size_t i = 0; i < points.size(); ++i) {
        const QPointF d = points[std::min(i + 1, points.size() - 1)] - points[i > 0 ? i - 1 : 0];
        const double l = lengthOf(d);
        out[i] = l > 0 ? QPointF(-d.y() / l, d.x() / l) : QPointF(0, 0);
    }
    return out;
}

// The stretch of `points` between arc lengths `from` and `to`.
std::vector<QPointF> between(const std::vector<QPointF>& points, double from, double to) {
    std::vector<QPointF> out;
    double walked = 0;
    for (std::size_t i = 0; i < points.size(); ++i) {
        if (i > 0)
            walked += lengthOf(points[i] - points[i - 1]);
        if (walked >= from && walked <= to)
            out.push_back(points[i]);
    }
    if (out.size() < 2)
        out = {points.front(), points.back()};
    return out;
}

void translate(std::vector<QPointF>& points, QPointF by) {
    for (QPointF& p : points)
        p += by;
}

} // namespace

double AttemptGenerator::uniform(double low, double high) {
    const double unit = static_cast<double>(m_engine() >> 11) * 0x1.0p-53;
    return low + (high - low) * unit;
}

namespace {

// Each attempt's random choices, drawn in one fixed order so that a seed always gives the same attempt.
class Hand {
public:
    explicit Hand(AttemptGenerator& generator) : m_gen(generator) {}

    double draw(double low, double high) { return m_gen.uniform(low, high); }

    // A smooth function of arc length with values in [-1, 1]: a few sine waves of random phase.
    std::array<std::array<double, 3>, 3> waves(double shortest, double longest) {
        std::array<std::array<double, 3>, 3> w{};
        double weights = 0;
        for (auto& wave : w) {
            wave = {draw(0.2, 1.0), draw(shortest, longest), draw(0, kTwoPi)};
            weights += wave[0];
        }
        for (auto& wave : w)
            wave[0] /= weights;
        return w;
    }
    static double wave(const std::array<std::array<double, 3>, 3>& w, double s) {
        double v = 0;
        for (const auto& [weight, length, phase] : w)
            v += weight * std::sin(kTwoPi * s / length + phase);
        return v;
    }

    void wobble(std::vector<QPointF>& points, double amplitude) {
        const auto w = waves(0.12, 0.5);
        const std::vector<QPointF> n = normals(points);
        double s = 0;
        const std::vector<QPointF> before = points;
        for (std::size_t i = 0; i < points.size(); ++i) {
            if (i > 0)
                s += lengthOf(before[i] - before[i - 1]);
            points[i] += n[i] * (amplitude * wave(w, s));
        }
    }

    void tremble(std::vector<QPointF>& points, double amplitude) {
        const auto wx = waves(0.008, 0.03);
        const auto wy = waves(0.008, 0.03);
        double s = 0;
        const std::vector<QPointF> before = points;
        for (std::size_t i = 0; i < points.size(); ++i) {
            if (i > 0)
                s += lengthOf(before[i] - before[i - 1]);
            points[i] += QPointF(wave(wx, s), wave(wy, s)) * amplitude;
        }
    }

    // The points a mouse reports along the smooth path: one per event at the hand's speed, on whole pixels.
    // `unevenness` 0 is a steady hand; 1 varies the speed from 0.2x to 3x and rests now and then.
    std::vector<QPointF> pace(const std::vector<QPointF>& path, double unevenness, double step) {
        return positionsOf(paceTimed(path, unevenness, step, nullptr));
    }

    // How the hand ends a timed stroke: its speed over the last stretch, the rest before the lift, and the
    // hook drawn at speed after it.
    struct Finish {
        double slowFrom = 0; // arc length where the slowing begins
        double endSpeed = 1; // the speed at the lift, as a share of the hand's
        double restMs = 0;
        std::size_t hookFrom = 0; // index in the path where a hook begins (path.size(): none)
        bool thinning = false;
    };

    // The same, timed: an event every 8 ms. With `finish`, the hand slows (or not) towards the end and
    // rests before the lift as it says; without, the draws are exactly those of pace().
    std::vector<PenSample> paceTimed(const std::vector<QPointF>& path, double unevenness, double step,
                                     const Finish* finish) {
        const auto w = waves(0.1, 0.6);
        const double restChance = 0.04 * unevenness;
        std::vector<PenSample> out;
        const double total = pathLength(path);
        double hookStart = total;
        if (finish && finish->hookFrom < path.size())
            hookStart = pathLength(std::span(path).first(finish->hookFrom + 1));
        std::size_t segment = 0;
        double walked = 0; // arc length at path[segment]
        double ms = 0;
        for (double s = 0;;) {
            while (segment + 2 < path.size() && walked + lengthOf(path[segment + 1] - path[segment]) < s) {
                walked += lengthOf(path[segment + 1] - path[segment]);
                ++segment;
            }
            const double segmentLength = lengthOf(path[segment + 1] - path[segment]);
            const double t = segmentLength > 0 ? std::clamp((s - walked) / segmentLength, 0.0, 1.0) : 0.0;
            const QPointF p = path[segment] + (path[segment + 1] - path[segment]) * t;
            out.push_back(
                {QPointF(std::round(p.x() / kPixel) * kPixel, std::round(p.y() / kPixel) * kPixel), ms, -1});
            ms += kEventMs;
            // A rest on the way, not at the lift: how the stroke ends is the finish's to say.
            if (draw(0, 1) < restChance && (!finish || s < finish->slowFrom)) {
                for (int k = static_cast<int>(draw(1, 6)); k > 0; --k) {
                    out.push_back({out.back().at, ms, -1});
                    ms += kEventMs;
                }
            }
            if (s >= total)
                break;
            // Speed from 0.2x to 3x: exp of a smooth wave between log 0.2 and log 3.
            double speed = std::exp(unevenness * (0.2 + 1.4 * wave(w, s)));
            if (finish && s >= hookStart) {
                speed = std::max(speed, 1.0) * 1.3; // a flick is quick
            } else if (finish && s > finish->slowFrom) {
                const double along = (s - finish->slowFrom) / std::max(hookStart - finish->slowFrom, 1e-9);
                speed *= 1 + (finish->endSpeed - 1) * std::clamp(along, 0.0, 1.0);
            }
            s = std::min(total, s + step * speed);
        }
        if (!finish)
            return out;
        // The lift: after the rest, or at once while moving.
        out.push_back(
            {out.back().at, out.back().ms + (finish->restMs > 0 ? finish->restMs : draw(1, kEventMs)), -1});
        return out;
    }

private:
    AttemptGenerator& m_gen;
};

} // namespace

namespace {

// The smooth path a child's hand follows for `centreLine` with distortion `kind`, and how it paces it.
struct HandPath {
    std::vector<QPointF> path;
    double unevenness = 0;
    double step = 0.012;
};

HandPath handPath(Hand& hand, std::span<const QPointF> centreLine, Distortion kind, double scale) {
    std::vector<QPointF> path = dense(centreLine);
    const double length = pathLength(path);
    const double size = extentOf(path);
    const bool child = kind == Distortion::Child;
    const double strength = (child ? 0.6 : 1.0) * scale;
    const auto applies = [&](Distortion k) { return child || kind == k; };

    if (applies(Distortion::Overshoot)) {
        const std::size_t back = std::min<std::size_t>(path.size() - 1, 10);
        QPointF direction = path.back() - path[path.size() - 1 - back];
        direction /= std::max(lengthOf(direction), 1e-9);
        const double extra = length * hand.draw(0.05, 0.2) * strength;
        const QPointF end = path.back();
        for (double s = kDenseStep; s <= extra; s += kDenseStep)
            path.push_back(end + direction * s);
    }
    if (applies(Distortion::Undershoot))
        path = between(path, 0, length * (1 - std::min(0.9, hand.draw(0.05, 0.2) * strength)));
    if (applies(Distortion::DroppedEnds)) {
        const double now = pathLength(path);
        const double head = now * std::min(0.45, hand.draw(0, 0.1) * strength);
        const double tail = now * std::min(0.45, hand.draw(0, 0.1) * strength);
        path = between(path, head, now - tail);
    }
    if (applies(Distortion::Resized)) {
        const double factor = std::exp(hand.draw(std::log(0.85), std::log(1.15)) * strength);
        const QPointF middle = centroid(path);
        for (QPointF& p : path)
            p = middle + (p - middle) * factor;
    }
    if (applies(Distortion::Wobble))
        hand.wobble(path, 0.025 * strength * hand.draw(0.3, 1));
    if (applies(Distortion::Misplaced)) {
        const double reach = std::min(0.06, 0.25 * size) * strength * std::sqrt(hand.draw(0, 1));
        const double angle = hand.draw(0, kTwoPi);
        translate(path, QPointF(std::cos(angle), std::sin(angle)) * reach);
    }
    const bool shaky = applies(Distortion::Tremor);
    if (shaky)
        hand.tremble(path, 0.004 * strength);
    const double unevenness = applies(Distortion::UnevenSpeed) ? strength : shaky ? 0.5 : 0.0;
    return {std::move(path), unevenness, shaky ? 0.003 : 0.012};
}

} // namespace

std::vector<QPointF> AttemptGenerator::attempt(std::span<const QPointF> centreLine, Distortion kind,
                                               double scale) {
    Hand hand(*this);
    const HandPath h = handPath(hand, centreLine, kind, scale);
    return hand.pace(h.path, h.unevenness, h.step);
}

std::vector<PenSample> AttemptGenerator::timedAttempt(std::span<const QPointF> centreLine, EndKind taught,
                                                      EndKind drawn, Distortion kind, double strength,
                                                      bool pressure) {
    Hand hand(*this);
    std::vector<QPointF> line(centreLine.begin(), centreLine.end());
    // A flick whose centre-line already holds its hook: drawing it is following the line; any other ending
    // leaves the hook out.
    const EndTurn own = centreLineEndTurn(line);
    const bool builtIn = taught == EndKind::Flick && own.degrees >= EndingLimits{}.hookTurnDegrees;
    if (builtIn && drawn != EndKind::Flick)
        line = between(dense(line), 0, pathLength(line) * (1 - own.share));
    HandPath h = handPath(hand, line, kind, strength);

    Hand::Finish finish;
    const double length = pathLength(h.path);
    finish.hookFrom = h.path.size();
    if (drawn == EndKind::Flick && !builtIn) {
        // Turned 100-150 degrees to either side of the last heading, 3-10 % of the stroke's length.
        const std::size_t back = std::min<std::size_t>(h.path.size() - 1, 6);
        QPointF heading = h.path.back() - h.path[h.path.size() - 1 - back];
        heading /= std::max(lengthOf(heading), 1e-9);
        const double turn = hand.draw(100, 150) * std::numbers::pi / 180 * (hand.draw(0, 1) < 0.5 ? -1 : 1);
        const QPointF hook(heading.x() * std::cos(turn) - heading.y() * std::sin(turn),
                           heading.x() * std::sin(turn) + heading.y() * std::cos(turn));
        const double hookLength = length * hand.draw(0.03, 0.1);
        finish.hookFrom = h.path.size() - 1;
        const QPointF corner = h.path.back();
        for (double s = kDenseStep; s <= hookLength + 1e-9; s += kDenseStep)
            h.path.push_back(corner + hook * s);
    }
    finish.slowFrom = length * 0.85;
    switch (drawn) {
    case EndKind::Stop:
        finish.endSpeed = hand.draw(0.05, 0.15);
        finish.restMs = hand.draw(50, 300);
        break;
    case EndKind::Sweep:
        finish.endSpeed = hand.draw(0.3, 1.0);
        finish.thinning = true;
        break;
    case EndKind::Flick:
        finish.endSpeed = hand.draw(0.6, 1.0);
        break;
    }
    std::vector<PenSample> samples = hand.paceTimed(h.path, h.unevenness, h.step, &finish);
    if (pressure) {
        // A pen pressed evenly, easing off over a sweep's last stretch; a stop presses to the end.
        const double firm = hand.draw(0.45, 0.8);
        const double light = hand.draw(0.15, 0.45);
        const std::size_t lifted = samples.size() - 1;
        const std::size_t easing = lifted - std::min(lifted, std::max<std::size_t>(3, lifted * 15 / 100));
        for (std::size_t i = 0; i < samples.size(); ++i) {
            const double along =
                i > easing ? double(i - easing) / std::max<std::size_t>(lifted - easing, 1) : 0;
            samples[i].pressure = finish.thinning ? firm + (firm * light - firm) * along : firm;
        }
    }
    return samples;
}

std::vector<int> AttemptGenerator::strokeOrder(int count, OrderMistake mistake, int at) {
    std::vector<int> order;
    for (int k = 0; k < count; ++k)
        order.push_back(k);
    if (mistake == OrderMistake::None || count < 2)
        return order;
    const int last = mistake == OrderMistake::Swapped ? count - 2 : count - 1;
    if (at < 0)
        at = std::min(last, static_cast<int>(uniform(0, last + 1)));
    at = std::clamp(at, 0, last);
    if (mistake == OrderMistake::Swapped)
        std::swap(order[std::size_t(at)], order[std::size_t(at) + 1]);
    else
        order.erase(order.begin() + at);
    return order;
}

Placement AttemptGenerator::placement() {
    Placement p;
    p.scale = uniform(0.7, 1.2);
    const double reach = 0.15 * std::sqrt(uniform(0, 1));
    const double angle = uniform(0, kTwoPi);
    p.shift = QPointF(std::cos(angle), std::sin(angle)) * reach;
    return p;
}

std::vector<QPointF> AttemptGenerator::scribble(std::span<const QPointF> centreLine, Scribble kind) {
    Hand hand(*this);
    const std::vector<QPointF> line = dense(centreLine);
    // A scribble is the size of a hand's movement, not of a dot: at least 0.15 box (54 pixels on the panel).
    const double size = std::max(extentOf(line), 0.15);
    const QPointF start = line.front();
    std::vector<QPointF> corners;
    switch (kind) {
    case Scribble::ZigZag: {
        // From the stroke's own start, back and forth across its place.
        const double angle = hand.draw(0, kTwoPi);
        const QPointF across(std::cos(angle), std::sin(angle));
        const QPointF along(-across.y(), across.x());
        const int legs = static_cast<int>(hand.draw(4, 10));
        const double width = size * hand.draw(0.5, 1.0);
        corners.push_back(start);
        for (int i = 1; i <= legs; ++i)
            corners.push_back(start + across * (i % 2 ? width : 0.0) + along * (size * i / legs));
        break;
    }
    case Scribble::Circles: {
        const double radius = size * hand.draw(0.25, 0.5);
        const double turns = hand.draw(2, 4);
        const double sense = hand.draw(0, 1) < 0.5 ? -1 : 1;
        const double phase = hand.draw(0, kTwoPi);
        const QPointF centre = start - QPointF(std::cos(phase), std::sin(phase)) * radius;
        for (double a = 0; a <= turns * kTwoPi; a += 0.1) {
            const double r = radius * (1 + 0.15 * std::sin(3.1 * a));
            corners.push_back(centre + QPointF(std::cos(phase + sense * a), std::sin(phase + sense * a)) * r);
        }
        break;
    }
    case Scribble::Tap: {
        const int count = static_cast<int>(hand.draw(1, 4));
        for (int i = 0; i < count; ++i)
            corners.push_back(start + QPointF(hand.draw(-0.004, 0.004), hand.draw(-0.004, 0.004)));
        return corners;
    }
    case Scribble::Tangle: {
        // From the stroke's start, each line turning sharply back on the one before.
        corners.push_back(start);
        const int steps = static_cast<int>(hand.draw(5, 12));
        double heading = hand.draw(0, kTwoPi);
        for (int i = 0; i < steps; ++i) {
            const QPointF next =
                corners.back() + QPointF(std::cos(heading), std::sin(heading)) * (size * hand.draw(0.3, 0.8));
            corners.emplace_back(std::clamp(next.x(), 0.0, 1.0), std::clamp(next.y(), 0.0, 1.0));
            heading += (hand.draw(0, 1) < 0.5 ? -1 : 1) * hand.draw(1.75, 3.0);
        }
        break;
    }
    }
    return hand.pace(dense(corners), 0.3, 0.012);
}

const char* distortionName(Distortion kind) {
    switch (kind) {
    case Distortion::Wobble:
        return "wobble";
    case Distortion::Tremor:
        return "tremor";
    case Distortion::UnevenSpeed:
        return "uneven speed";
    case Distortion::Misplaced:
        return "misplaced";
    case Distortion::Overshoot:
        return "overshoot";
    case Distortion::Undershoot:
        return "undershoot";
    case Distortion::DroppedEnds:
        return "dropped ends";
    case Distortion::Resized:
        return "resized";
    case Distortion::Child:
        return "child (all at once)";
    }
    return "?";
}

const char* scribbleName(Scribble kind) {
    switch (kind) {
    case Scribble::ZigZag:
        return "zig-zag";
    case Scribble::Circles:
        return "circles";
    case Scribble::Tap:
        return "tap";
    case Scribble::Tangle:
        return "tangle";
    }
    return "?";
}

std::span<const Distortion> allDistortions() {
    static constexpr Distortion kAll[] = {
        Distortion::Wobble,      Distortion::Tremor,    Distortion::UnevenSpeed,
        Distortion::Misplaced,   Distortion::Overshoot, Distortion::Undershoot,
        Distortion::DroppedEnds, Distortion::Resized,   Distortion::Child,
    };
    return kAll;
}

std::span<const Scribble> allScribbles() {
    static constexpr Scribble kAll[] = {Scribble::ZigZag, Scribble::Circles, Scribble::Tap, Scribble::Tangle};
    return kAll;
}

} // namespace practice
