#pragma once
// One round of writing a character from memory (かいてみる): the strokes in order, each judged on pen lift
// by judgeWrittenStroke() against the model placed where the child's earlier strokes put it.
//
// Help grows with the misses as in tracing (Session): the second miss on a stroke asks for its start and
// direction to be shown, the third draws it for the child and counts it as helped. A stroke accepted with
// the wrong ending counts as done, marked "ending not quite". The child's own strokes are kept for the
// comparison at the end. Plain data and the checker: no widget, no timer, no I/O; used on the UI thread.

#include <span>
#include <vector>

#include "practice/PenSample.h"
#include "practice/Session.h"
#include "practice/WritingCheck.h"

namespace practice {

class WritingSession {
public:
    using Outcome = Session::Outcome;
    struct Turn {
        int stroke = 0;
        Outcome outcome = Outcome::Missed;
        Feedback feedback;
    };
    // How each stroke came out.
    enum class Mark {
        Open,           // not done yet
        Right,          // accepted with its ending (or with the ending check off)
        EndingNotQuite, // accepted, its ending wrong
        Helped,         // drawn for the child after the third miss
    };

    // `model`: the character's strokes in writing order (at least one). Throws std::invalid_argument for
    // none.
    explicit WritingSession(std::vector<ModelStroke> model, WritingOptions options = {});

    // Judges `attempt` as the current stroke and moves on as the outcome says. Must not be called when
    // finished().
    Turn submit(std::span<const PenSample> attempt);

    // The ending check, on by default; off for the youngest (a wrong ending then passes unmentioned).
    void setEndingCheck(bool on) { m_options.checkEndings = on; }
    bool endingCheck() const { return m_options.checkEndings; }

    int strokeCount() const { return static_cast<int>(m_model.size()); }
    int currentStroke() const { return m_current; }
    int missesOnCurrent() const { return m_misses; }
    bool finished() const { return m_current >= strokeCount(); }
    const ModelStroke& stroke(int k) const { return m_model.at(static_cast<std::size_t>(k)); }
    std::span<const ModelStroke> model() const { return m_model; }

    Mark mark(int k) const { return m_marks.at(static_cast<std::size_t>(k)); }
    // The child's own drawing of stroke k (empty while open or when helped).
    const std::vector<PenSample>& drawn(int k) const { return m_drawn.at(static_cast<std::size_t>(k)); }
    int count(Mark mark) const;
    // Every stroke right: no help, no ending not quite.
    bool allRight() const { return finished() && count(Mark::Right) == strokeCount(); }

    // Where the child's character sits so far (the model's own place before the first accepted stroke).
    Placement placement() const;

    // Starts again from the first stroke, forgetting the child's strokes.
    void restart();

private:
    std::vector<StrokePair> placedSoFar() const;

    std::vector<ModelStroke> m_model;
    WritingOptions m_options;
    std::vector<Mark> m_marks;
    std::vector<std::vector<PenSample>> m_drawn;
    std::vector<std::vector<QPointF>> m_drawnPositions;
    int m_current = 0;
    int m_misses = 0;
};

const char* markName(WritingSession::Mark mark);

} // namespace practice
