#pragma once
// One round of tracing a character: the strokes in order, each checked on pen lift, with help that grows
// with the misses so that nobody gets stuck.
//
// A miss on a stroke lets the child try again; the second miss asks for a hint (the stroke shows itself and
// the child tries again); the third draws the stroke for the child and the round goes on. After the last
// stroke the round is finished until restart(). Given the strokes' endings and timed samples, a stroke's
// ending is judged too and mentioned, but it never decides the outcome: tracing is about the way a stroke
// goes. Plain data and the checker: no widget, no timer, no I/O.

#include <span>
#include <vector>

#include <QPointF>

#include "practice/Ending.h"
#include "practice/PenSample.h"
#include "practice/StrokeCheck.h"

namespace practice {

class Session {
public:
    // What became of an attempt.
    enum class Outcome {
        Accepted,      // the stroke is done; the next one is asked for (or the round is finished)
        Missed,        // try the same stroke again
        MissedHint,    // try again, after the stroke has shown how it goes
        DrawnForChild, // the stroke is drawn for the child and counts as done
    };
    struct Turn {
        int stroke = 0; // the stroke the attempt was checked against (0-based)
        Outcome outcome = Outcome::Missed;
        CheckResult check;
        bool endingChecked = false; // an accepted, timed attempt with the endings known
        EndingJudgement ending;
    };

    static constexpr int kHintOnMiss = 2; // the miss on a stroke that brings the hint
    static constexpr int kDrawOnMiss = 3; // the miss on a stroke after which it is drawn for the child

    // `strokes`: each stroke's pen path in writing-box units, in writing order (at least one).
    // `endKinds`: each stroke's taught ending, or empty when endings are not judged.
    explicit Session(std::vector<std::vector<QPointF>> strokes, std::vector<EndKind> endKinds = {});

    // Checks `attempt` against the current stroke and moves on as the outcome says. Must not be called when
    // finished().
    Turn submit(std::span<const QPointF> attempt);
    // The same with the samples' times, so that an accepted stroke's ending is judged as well.
    Turn submit(std::span<const PenSample> attempt);

    int strokeCount() const { return static_cast<int>(m_strokes.size()); }
    // The stroke asked for next (strokeCount() when finished).
    int currentStroke() const { return m_current; }
    int missesOnCurrent() const { return m_misses; }
    bool finished() const { return m_current >= strokeCount(); }
    const std::vector<QPointF>& stroke(int k) const { return m_strokes.at(static_cast<std::size_t>(k)); }
    // Stroke k's taught ending (a stop when the endings are not known).
    EndKind endKind(int k) const {
        return m_endKinds.empty() ? EndKind::Stop : m_endKinds.at(static_cast<std::size_t>(k));
    }

    // Starts again from the first stroke.
    void restart();

private:
    std::vector<std::vector<QPointF>> m_strokes;
    std::vector<EndKind> m_endKinds;
    int m_current = 0;
    int m_misses = 0;
};

} // namespace practice
