/*
 * Advances a round with two counters, the current stroke and its misses. The timed submit() passes
 * bare positions to the untimed one, which checks the course and moves the counters, then judges
 * the ending. restart() zeroes both counters and keeps the strokes.
 */
#include "practice/Session.h"

#include <stdexcept>

namespace practice {

Session::Session(std::vector<std::vector<QPointF>> strokes, std::vector<EndKind> endKinds)
    : m_strokes(std::move(strokes)), m_endKinds(std::move(endKinds)) {
    // Tests the members, as the parameters have been moved from by now.
    if (m_strokes.empty())
        throw std::invalid_argument("practice::Session needs at least one stroke");
    if (!m_endKinds.empty() && m_endKinds.size() != m_strokes.size())
        throw std::invalid_argument("practice::Session needs one ending per stroke, or none");
}

Session::Turn Session::submit(std::span<const PenSample> attempt) {
    // Saved first because the call below advances m_current on acceptance: stroke 0 would be
    // judged by stroke 1's ending.
    const int stroke = m_current;
    Turn turn = submit(positionsOf(attempt));
    if (turn.check.accepted && !m_endKinds.empty()) {
        turn.endingChecked = true;
        turn.ending =
            judgeEnding(attempt, this->stroke(stroke), m_endKinds[static_cast<std::size_t>(stroke)]);
    }
    return turn;
}

Session::Turn Session::submit(std::span<const QPointF> attempt) {
    Turn turn;
    turn.stroke = m_current;
    // On a finished round at() inside stroke() throws here, before either counter changes.
    turn.check = checkStroke(stroke(m_current), attempt);
    if (turn.check.accepted) {
        turn.outcome = Outcome::Accepted;
    } else {
        ++m_misses;
        // Misses 1, 2 and 3 give Missed, MissedHint and DrawnForChild.
        turn.outcome = m_misses >= kDrawOnMiss   ? Outcome::DrawnForChild
                       : m_misses == kHintOnMiss ? Outcome::MissedHint
                                                 : Outcome::Missed;
    }
    if (turn.outcome == Outcome::Accepted || turn.outcome == Outcome::DrawnForChild) {
        ++m_current;
        m_misses = 0;
    }
    return turn;
}

void Session::restart() {
    m_current = 0;
    m_misses = 0;
}

} // namespace practice
