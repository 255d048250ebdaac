#include "strokes/Timeline.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace strokes {

namespace {

constexpr double kStep = 0.5;         // box units between the samples of a pen path
constexpr double kTurnReach = 2.0;    // curvature is measured over this much path either side
constexpr double kTurnBrake = 10.0;   // how strongly curvature (radians per unit) slows the pen
constexpr double kAcceleration = 900; // box units/s², both speeding up and slowing down
constexpr double kSetOffSpeed = 12;   // the pen's speed as it sets down
constexpr double kStopSpeed = 8;      // ... as it comes to a stop
constexpr double kFlickSpeed = 70;    // ... as it leaves the paper in a flick or sweep
constexpr double kMinStroke = 0.3;    // seconds: even a dot takes this long

// The angle between two unit vectors, 0..pi.
double angleBetween(QPointF a, QPointF b) {
    return std::acos(std::clamp(QPointF::dotProduct(a, b), -1.0, 1.0));
}

} // namespace

Timeline::Timeline(const Character& character) {
    double t = kLeadIn - kNumberLead;
    for (const Stroke& stroke : character.strokes()) {
        StrokeTiming st;
        st.numberAppears = t;
        st.start = t + kNumberPop + kStill;
        if (m_strokes.empty())
            st.start = std::max(st.start, kLeadIn);

        // Speed at each sample: slower where the path turns, limited by how fast a hand speeds up and
        // slows down, from a slow set-down to the end the stroke's kind asks for.
        const double length = stroke.length();
        const int n = std::max(1, static_cast<int>(std::ceil(length / kStep)));
        std::vector<double> speed(static_cast<std::size_t>(n) + 1);
        const double cruise = 2.0 * kAverageSpeed;
        for (int i = 0; i <= n; ++i) {
            const double s = length * i / n;
            const double turn =
                angleBetween(stroke.tangentAt(s - kTurnReach), stroke.tangentAt(s + kTurnReach)) /
                (2 * kTurnReach);
            speed[static_cast<std::size_t>(i)] = cruise / (1 + kTurnBrake * turn);
        }
        const double ds = length / n;
        speed.front() = std::min(speed.front(), kSetOffSpeed);
        speed.back() = std::min(speed.back(), stroke.endKind() == EndKind::Stop ? kStopSpeed : kFlickSpeed);
        for (std::size_t i = 1; i < speed.size(); ++i)
            speed[i] = std::min(speed[i], std::sqrt(speed[i - 1] * speed[i - 1] + 2 * kAcceleration * ds));
        for (std::size_t i = speed.size() - 1; i-- > 0;)
            speed[i] = std::min(speed[i], std::sqrt(speed[i + 1] * speed[i + 1] + 2 * kAcceleration * ds));

        st.lengths.push_back(0);
        st.times.push_back(0);
        for (std::size_t i = 1; i < speed.size(); ++i) {
            st.lengths.push_back(length * static_cast<double>(i) / n);
            st.times.push_back(st.times.back() + ds / std::max(1e-3, (speed[i - 1] + speed[i]) / 2));
        }
        // Scaled to the average speed, but never quicker than a short dab.
        const double wanted = std::max(kMinStroke, length / kAverageSpeed);
        const double scale = st.times.back() > 0 ? wanted / st.times.back() : 0;
        for (double& time : st.times)
            time *= scale;
        if (length <= 0) {
            st.times = {0, wanted};
            st.lengths = {0, 0};
        }
        st.end = st.start + wanted;
        t = st.end;
        m_strokes.push_back(std::move(st));
    }
    const double drawn = m_strokes.back().end;
    m_duration = std::max(kMinLength, drawn + kMinHold);
}

double Timeline::drawnAfter(int k, double seconds) const {
    const StrokeTiming& st = m_strokes.at(static_cast<std::size_t>(k));
    if (seconds <= 0)
        return 0;
    if (seconds >= st.times.back())
        return st.lengths.back();
    const auto it = std::upper_bound(st.times.begin(), st.times.end(), seconds);
    const auto i = static_cast<std::size_t>(it - st.times.begin());
    const double span = st.times[i] - st.times[i - 1];
    const double f = span > 0 ? (seconds - st.times[i - 1]) / span : 1;
    return st.lengths[i - 1] + (st.lengths[i] - st.lengths[i - 1]) * f;
}

Moment Timeline::at(double seconds) const {
    seconds = std::clamp(seconds, 0.0, m_duration);
    Moment m;
    for (const StrokeTiming& st : m_strokes) {
        if (seconds < st.numberAppears)
            break;
        ++m.numbersShown;
        const double x = std::clamp((seconds - st.numberAppears) / kNumberPop, 0.0, 1.0);
        // A little overshoot, as if the number were stamped on.
        m.newestNumber =
            x >= 1 ? 1.0 : std::sin(x * std::numbers::pi * 0.6) / std::sin(std::numbers::pi * 0.6);
        if (x >= 1)
            m.newestNumber = 1;
    }
    for (std::size_t k = 0; k < m_strokes.size(); ++k) {
        const StrokeTiming& st = m_strokes[k];
        if (seconds >= st.end) {
            m.finished = static_cast<int>(k) + 1;
            continue;
        }
        if (seconds >= st.start) {
            m.penDown = true;
            m.drawn = drawnAfter(static_cast<int>(k), seconds - st.start);
        }
        break;
    }
    return m;
}

} // namespace strokes
