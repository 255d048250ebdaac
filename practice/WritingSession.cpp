/*
 * Runs one round of a character: each attempt is judged against the current stroke, and the
 * outcome decides whether the round moves on. The marks, drawings and positions are parallel to
 * the model, one slot per stroke. Positions of accepted strokes feed back into the judging of
 * later ones.
 */
#include "practice/WritingSession.h"

#include <algorithm>
#include <stdexcept>

namespace practice {

WritingSession::WritingSession(std::vector<ModelStroke> model, WritingOptions options)
    : m_model(std::move(model)), m_options(options) {
    // An empty model would count as finished at once, and allRight() would hold with 0 of 0
    // strokes.
    if (m_model.empty())
        throw std::invalid_argument("practice::WritingSession needs at least one stroke");
    restart();
}

// Only accepted strokes have positions, so open and helped ones are skipped. With stroke 0
// accepted, 1 helped and 2 accepted, the pairs carry the indices 0 and 2.
std::vector<StrokePair> WritingSession::placedSoFar() const {
    std::vector<StrokePair> pairs;
    for (std::size_t k = 0; k < m_model.size(); ++k)
        if (!m_drawnPositions[k].empty())
            pairs.push_back({m_model[k].path, m_drawnPositions[k], static_cast<int>(k)});
    return pairs;
}

Placement WritingSession::placement() const {
    const std::vector<StrokePair> pairs = placedSoFar();
    return pairs.empty() ? Placement{} : fitPlacement(pairs, m_options.placement);
}

WritingSession::Turn WritingSession::submit(std::span<const PenSample> attempt) {
    Turn turn;
    // Noted before m_current advances, so the turn names the stroke that was judged.
    turn.stroke = m_current;
    const std::vector<StrokePair> pairs = placedSoFar();
    turn.feedback = judgeWrittenStroke(m_model, m_current, pairs, attempt, m_options);
    const auto k = static_cast<std::size_t>(m_current);
    if (turn.feedback.accepted) {
        turn.outcome = Outcome::Accepted;
        m_marks[k] = turn.feedback.endingRight() ? Mark::Right : Mark::EndingNotQuite;
        m_drawn[k].assign(attempt.begin(), attempt.end());
        m_drawnPositions[k] = positionsOf(attempt);
    } else {
        // Counted before the comparison, so the limits include this miss.
        ++m_misses;
        turn.outcome = m_misses >= Session::kDrawOnMiss   ? Outcome::DrawnForChild
                       : m_misses == Session::kHintOnMiss ? Outcome::MissedHint
                                                          : Outcome::Missed;
        if (turn.outcome == Outcome::DrawnForChild)
            m_marks[k] = Mark::Helped;
    }
    // The other outcomes keep both the stroke and its misses, so help can build up over repeated
    // attempts.
    if (turn.outcome == Outcome::Accepted || turn.outcome == Outcome::DrawnForChild) {
        ++m_current;
        m_misses = 0;
    }
    return turn;
}

int WritingSession::count(Mark mark) const {
    return static_cast<int>(std::count(m_marks.begin(), m_marks.end(), mark));
}

// Also gives the per-stroke vectors their size, which the constructor relies on.
void WritingSession::restart() {
    m_current = 0;
    m_misses = 0;
    m_marks.assign(m_model.size(), Mark::Open);
    m_drawn.assign(m_model.size(), {});
    m_drawnPositions.assign(m_model.size(), {});
}

const char* markName(WritingSession::Mark mark) {
    switch (mark) {
    case WritingSession::Mark::Open:
        return "open";
    case WritingSession::Mark::Right:
        return "right";
    case WritingSession::Mark::EndingNotQuite:
        return "ending not quite";
    case WritingSession::Mark::Helped:
        return "helped";
    }
    return "?";
}

} // namespace practice
