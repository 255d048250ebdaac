#pragma once
// When each part of a character's animation happens: a hand's rhythm.
//
// The pen speeds up on long straight runs and slows into sharp turns and at the end of each stroke (its
// speed follows the curvature of the pen path), about 90 box units per second on average. Before each
// stroke its number appears; the picture then stays still for a moment so that the eye can find the start;
// a lead-in opens the animation and a hold shows the finished character.

#include <vector>

#include "strokes/Character.h"

namespace strokes {

// What the picture shows at one moment.
struct Moment {
    int finished = 0;        // strokes 0..finished-1 are done, in ink
    double drawn = 0;        // arc length of stroke `finished` revealed so far (0: none)
    bool penDown = false;    // the pen is drawing stroke `finished` (show its tip at `drawn`)
    int numbersShown = 0;    // numbers 1..numbersShown are shown
    double newestNumber = 1; // 0..1: how far the newest number has popped up (1: full size)
};

class Timeline {
public:
    static constexpr double kLeadIn = 0.4;      // seconds before the first stroke
    static constexpr double kNumberLead = 0.3;  // the first number appears this long before its stroke
    static constexpr double kNumberPop = 0.12;  // a number grows to full size over this long
    static constexpr double kStill = 0.42;      // the picture is still this long before a stroke begins
    static constexpr double kMinHold = 1.2;     // the finished character is held at least this long
    static constexpr double kMinLength = 5.0;   // short clips are held to this length
    static constexpr double kAverageSpeed = 90; // box units per second

    explicit Timeline(const Character& character);

    // Seconds from the start to the end of the final hold.
    double duration() const { return m_duration; }
    int strokeCount() const { return static_cast<int>(m_strokes.size()); }
    // When stroke k's pen sets off and when it lifts.
    double strokeStart(int k) const { return m_strokes.at(static_cast<std::size_t>(k)).start; }
    double strokeEnd(int k) const { return m_strokes.at(static_cast<std::size_t>(k)).end; }
    // When stroke k's number appears (starts to pop up).
    double numberAppears(int k) const { return m_strokes.at(static_cast<std::size_t>(k)).numberAppears; }

    // The picture at `seconds` (clamped to 0..duration()).
    Moment at(double seconds) const;

    // Arc length drawn of stroke k, `seconds` after it set off (0..length, monotonic).
    double drawnAfter(int k, double seconds) const;

private:
    struct StrokeTiming {
        double numberAppears, start, end;
        std::vector<double> times;   // times[i]: seconds after start when the pen passes lengths[i]
        std::vector<double> lengths; // arc lengths, 0..stroke length
    };
    std::vector<StrokeTiming> m_strokes;
    double m_duration = 0;
};

} // namespace strokes
