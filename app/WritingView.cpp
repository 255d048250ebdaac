/*
 * Collects pen points into a stroke, has the session judge it on lift, and times and paints the
 * pictures that follow. PenInput's callbacks pass through unscaled() into two parallel records:
 * m_pencil in board pixels for drawing and m_samples in box units for judging. judge() hands the
 * samples to the session and files the result under m_kept, m_fade, m_feedback or m_help; tick()
 * expires the last three and paintEvent() draws what is left. start() has to come first, since
 * without a session pen input is ignored.
 */
#include "app/WritingView.h"

#include <algorithm>
#include <cmath>

#include <QPainter>

#include "app/Pencil.h"
#include "app/WritingPictures.h"
#include "practice/Curve.h"
#include "strokes/Renderer.h"

namespace {

constexpr qint64 kFeedbackMs = 2600; // how long a feedback's pictures show (blinking)
constexpr qint64 kMissHoldMs = 900;  // a wrong stroke stays this long beside its feedback...
constexpr qint64 kMissFadeMs = 700;  // ...then fades away
// Counted from the lift, a help starts at 900 ms and ends at 2000 ms, so the child's wrong stroke
// (gone at 1600 ms) is still fading as the right one begins.
constexpr qint64 kHelpMs = 1100;     // a stroke drawing itself for the child
constexpr double kBlinkPerSecond = 2.5;
const QColor kHelped(0x3E, 0x78, 0xC2);
const QColor kPraise(0xE8, 0x55, 0x2F);

// Scales the pen paths to a box of side 1, the units toBox() gives the child's samples, so the
// session can compare the two.
std::vector<practice::ModelStroke> modelOf(const strokes::Character& character) {
    std::vector<practice::ModelStroke> model;
    for (const strokes::Stroke& s : character.strokes()) {
        practice::ModelStroke m;
        for (const QPointF& p : s.penPath())
            m.path.push_back(p / strokes::kBoxSize);
        // Converted by number: the two enums must keep the same values in the same order.
        m.end = static_cast<practice::EndKind>(s.endKind());
        model.push_back(std::move(m));
    }
    return model;
}

// The first `share` (0..1) of a path by its length.
std::vector<QPointF> partOf(const std::vector<QPointF>& path, double share) {
    if (path.size() < 2 || share >= 1)
        return path;
    const double keep = practice::pathLength(path) * std::max(share, 0.0);
    std::vector<QPointF> out{path.front()};
    double walked = 0;
    for (std::size_t i = 1; i < path.size(); ++i) {
        const double d = QLineF(path[i - 1], path[i]).length();
        if (walked + d >= keep) {
            // For points at 0, 10 and 30 along a line and a share of 0.5, keep is 15: the second
            // piece gets (15 - 10) / 20 = 0.25 of its length, which ends the part at 15. The lower
            // limit on d avoids 0 / 0 when two points coincide.
            out.push_back(path[i - 1] + (path[i] - path[i - 1]) * ((keep - walked) / std::max(d, 1e-9)));
            break;
        }
        walked += d;
        out.push_back(path[i]);
    }
    return out;
}

// Looks back to the nearest earlier point at least 15 pixels from the end, or to the first point
// of a shorter path, so a tiny wobble at the lift does not set the direction. The path must not be
// empty; the result is not normalised.
QPointF headingAtEnd(const std::vector<QPointF>& path) {
    std::size_t back = path.size() - 1;
    while (back > 0 && QLineF(path[back], path.back()).length() < 15)
        --back;
    return path.back() - path[back];
}

} // namespace

WritingView::WritingView(QWidget* parent)
    : QWidget(parent), m_input({[this](const PenInput::Point& p) { penDown(unscaled(p)); },
                                [this](const PenInput::Point& p) { penMove(unscaled(p)); },
                                [this](const PenInput::Point& p) { penUp(unscaled(p)); },
                                [this] {
                                    // Drops the stroke under way without judging it, so it costs
                                    // the child no attempt.
                                    m_pencil.clear();
                                    m_samples.clear();
                                    update();
                                }}) {
    setAttribute(Qt::WA_AcceptTouchEvents);
    // Qt then does not clear the background, so paintEvent() must cover the whole widget each
    // time.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::CrossCursor);
    setObjectName(QStringLiteral("writingView"));
    m_tick.setTimerType(Qt::PreciseTimer);
    m_tick.setInterval(16);
    connect(&m_tick, &QTimer::timeout, this, &WritingView::tick);
    // Runs from here on without a restart; every startMs is a reading of this clock.
    m_clock.start();
}

WritingView::~WritingView() = default;

QString WritingView::praiseText() {
    return QStringLiteral("よくできました");
}

QString WritingView::praise() const {
    return finished() ? praiseText() : QString();
}

void WritingView::start(const strokes::Character& character) {
    m_character = &character;
    practice::WritingOptions options;
    options.checkEndings = m_endingCheck;
    m_session = std::make_unique<practice::WritingSession>(modelOf(character), options);
    restart();
}

void WritingView::restart() {
    if (m_session)
        m_session->restart();
    m_input.reset();
    m_pencil.clear();
    m_samples.clear();
    const std::size_t count = m_character ? std::size_t(m_character->strokeCount()) : 0;
    // An empty path means the stroke is not on the board yet; both paint functions skip it.
    m_kept.assign(count, {});
    m_keptHelped.assign(count, false);
    m_fade.reset();
    m_feedback.reset();
    m_help.reset();
    m_hint = false;
    m_tick.stop();
    update();
}

// The scale must be above zero, because unscaled() divides by it. Stored points stay in board
// pixels, so a change in mid-round needs no conversion: 1.5 just makes the widget 780 by 540.
void WritingView::setScale(double scale) {
    m_scale = scale;
    resize(QSizeF(kWidth * scale, kHeight * scale).toSize());
    update();
}

PenInput::Point WritingView::unscaled(PenInput::Point p) const {
    p.at /= m_scale;
    return p;
}

// Reaches the round in progress as well as later ones, which take the value in start().
void WritingView::setEndingCheck(bool on) {
    m_endingCheck = on;
    if (m_session)
        m_session->setEndingCheck(on);
}

// The board's (256, 180) becomes (0.5, 0.5). Points outside the box are not clamped and give
// values below 0 or above 1.
QPointF WritingView::toBox(QPointF viewPoint) const {
    return (viewPoint - kWritingBox.topLeft()) / kWritingBox.width();
}

// Reads the placement afresh on each call, so the result can differ once another stroke has
// counted. Needs a session.
std::vector<QPointF> WritingView::placedStroke(int k) const {
    const practice::Placement placement = m_session->placement();
    std::vector<QPointF> out;
    for (const QPointF& p : m_session->stroke(k).path)
        out.push_back(kWritingBox.topLeft() + placement.map(p) * kWritingBox.width());
    return out;
}

void WritingView::penDown(const PenInput::Point& p) {
    // m_help is set from the judgement on, so the pen is also ignored during the 900 ms before the
    // help starts drawing.
    if (!m_session || m_help)
        return;
    // The touch that restarts draws nothing: m_pencil stays empty, and penMove() and penUp() take
    // that as no stroke under way.
    if (m_session->finished()) {
        restart();
        return;
    }
    m_pencil.assign(1, p.at);
    m_samples.assign(1, {toBox(p.at), p.ms, p.pressure});
    update();
}

void WritingView::penMove(const PenInput::Point& p) {
    // A resting pen adds no points, which is why the lift's time has to be recorded separately.
    if (m_pencil.empty() || p.at == m_pencil.back())
        return;
    m_pencil.push_back(p.at);
    m_samples.push_back({toBox(p.at), p.ms, p.pressure});
    update();
}

void WritingView::penUp(const PenInput::Point& p) {
    if (m_pencil.empty())
        return;
    // The lift, where and when the pen left the paper: a stop's rest shows only here.
    m_samples.push_back({toBox(p.at), p.ms, p.pressure});
    if (p.at != m_pencil.back())
        m_pencil.push_back(p.at);
    // Cleared explicitly because a moved-from vector has no guaranteed content, and its emptiness
    // is what tells that the pen is up.
    std::vector<QPointF> drawn = std::move(m_pencil);
    m_pencil.clear();
    // The farthest distance from the first point, not the distance between the ends: a loop 40
    // pixels across that closes on itself still counts as a stroke.
    double spread = 0;
    for (const QPointF& q : drawn)
        spread = std::max(spread, QLineF(drawn.front(), q).length());
    // A touch that never moved is not a stroke: nothing is judged and nothing is held against the child.
    if (spread < 3) {
        m_samples.clear();
        update();
        return;
    }
    judge(std::move(drawn));
}

void WritingView::judge(std::vector<QPointF> drawn) {
    using Outcome = practice::WritingSession::Outcome;
    const int asked = m_session->currentStroke();
    // Where the stroke asked for lies, placed as the child's character is before this stroke counts.
    const std::vector<QPointF> askedPath = placedStroke(asked);
    const practice::WritingSession::Turn turn = m_session->submit(m_samples);
    m_samples.clear();
    const qint64 now = m_clock.elapsed();
    const bool counts = turn.outcome == Outcome::Accepted;
    if (counts) {
        m_kept[std::size_t(turn.stroke)] = drawn;
        m_hint = false;
    } else {
        m_fade = Fade{drawn, now};
    }
    const bool endingWrong = counts && !turn.feedback.endingRight();
    m_feedback.reset();
    // A stroke that is right in every way leaves this empty, which also takes down the feedback of
    // an earlier miss.
    if (!counts || endingWrong)
        m_feedback = Shown{turn, askedPath, drawn, now};
    if (turn.outcome == Outcome::MissedHint)
        m_hint = true;
    // Sent before any help is set up, so listeners hear strokeJudged, then helpStarted, then
    // helpFinished for a stroke drawn for the child.
    emit strokeJudged(turn.stroke, static_cast<int>(turn.outcome));
    if (turn.outcome == Outcome::DrawnForChild) {
        m_hint = false;
        // The start lies in the future, leaving the wrong stroke alone on the board for its hold
        // time. If this is the last stroke, tick() ends the round once the help is drawn.
        m_help = Help{turn.stroke, askedPath, now + kMissHoldMs};
        emit helpStarted(turn.stroke);
    } else if (counts && m_session->finished()) {
        finishRound();
    }
    // Started even if nothing moves; the first tick then finds nothing to animate and stops the
    // timer.
    ensureTicking();
    update();
}

// Reached from judge() when the child's own stroke is the last, and from tick() when a helped one
// is. Clearing the pictures lets the timer stop, as the comparison does not show them.
void WritingView::finishRound() {
    using Mark = practice::WritingSession::Mark;
    m_feedback.reset();
    m_fade.reset();
    emit characterFinished(m_session->strokeCount(), m_session->count(Mark::Right),
                           m_session->count(Mark::EndingNotQuite), m_session->count(Mark::Helped));
}

void WritingView::ensureTicking() {
    // Starting a running QTimer would begin its interval again.
    if (!m_tick.isActive())
        m_tick.start();
}

void WritingView::tick() {
    const qint64 now = m_clock.elapsed();
    if (m_fade && now - m_fade->startMs >= kMissHoldMs + kMissFadeMs)
        m_fade.reset();
    if (m_feedback && now - m_feedback->startMs >= kFeedbackMs)
        m_feedback.reset();
    if (m_help && now - m_help->startMs >= kHelpMs) {
        // Copied because the reset destroys it, and the reset comes first so that finished() can
        // already be true when the signals go out.
        const Help help = *m_help;
        m_help.reset();
        m_kept[std::size_t(help.stroke)] = help.path;
        m_keptHelped[std::size_t(help.stroke)] = true;
        emit helpFinished(help.stroke);
        if (m_session->finished())
            finishRound();
    }
    // Checked after the help has ended, since finishRound() may just have cleared the rest. The
    // update below still runs, to wipe what expired in this tick.
    if (!m_fade && !m_feedback && !m_help)
        m_tick.stop();
    update();
}

void WritingView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    // Filled before scaling, in the widget's own pixels, and even without a character.
    painter.fillRect(rect(), strokes::Style().paper);
    if (!m_character)
        return;
    painter.scale(m_scale, m_scale);
    painter.setRenderHint(QPainter::Antialiasing);
    if (finished())
        paintComparison(painter);
    else
        paintBoard(painter, m_clock.elapsed());
}

void WritingView::paintBoard(QPainter& painter, qint64 now) {
    strokes::drawWritingBox(painter, kWritingBox);
    for (std::size_t k = 0; k < m_kept.size(); ++k)
        if (!m_kept[k].empty())
            pencil::draw(painter, m_kept[k], 1, pencil::kWidth, m_keptHelped[k] ? kHelped : pencil::kColour);
    if (m_fade) {
        // Negative during the hold, which the clamp turns into full opacity; 1250 ms after the
        // lift it is (1250 - 900) / 700 = 0.5, half faded.
        const double t = double(now - m_fade->startMs - kMissHoldMs) / kMissFadeMs;
        pencil::draw(painter, m_fade->points, 1 - std::clamp(t, 0.0, 1.0));
    }
    // The session can be finished here while the last stroke is still being drawn for the child;
    // there is then no stroke to ask for.
    const int asked = m_session->finished() ? -1 : m_session->currentStroke();
    if (m_hint && asked >= 0 && !m_help) {
        const std::vector<QPointF> path = placedStroke(asked);
        writing::drawArrowAlong(painter, path, 0.45);
        writing::drawPlaceMark(painter, path.front(), 0.9);
    }
    if (m_feedback) {
        using practice::Fault;
        const Shown& f = *m_feedback;
        const double seconds = (now - f.startMs) / 1000.0;
        // Starts at full brightness, reaches 0 after 200 ms and is full again at 400 ms.
        const double blink = 0.5 + 0.5 * std::cos(seconds * kBlinkPerSecond * 2 * 3.14159265358979);
        // Stays 1 until the last 400 ms, then falls to 0: at 2400 ms it is 0.5.
        const double life = std::clamp((kFeedbackMs - (now - f.startMs)) / 400.0, 0.0, 1.0);
        const practice::Feedback& feedback = f.turn.feedback;
        const practice::EndKind taught = m_session->stroke(f.turn.stroke).end;
        // An accepted stroke has feedback just for a wrong ending, so the mark goes at the end of
        // the child's own line; the place marks and the arrow below follow the model's path
        // instead.
        if (feedback.accepted) {
            writing::drawEndingMark(painter, font(), f.drawn.back(), headingAtEnd(f.drawn), taught, life);
        } else if (feedback.fault == Fault::OtherStroke) {
            writing::drawSmallModel(painter, kSmallModel, *m_character, feedback.matchedStroke, f.turn.stroke,
                                    blink);
        } else if (feedback.fault == Fault::Reversed) {
            writing::drawArrowAlong(painter, f.asked, life);
        } else if (feedback.fault == Fault::StartFar) {
            writing::drawPlaceMark(painter, f.asked.front(), life);
        } else if (feedback.fault == Fault::EndFar) {
            writing::drawPlaceMark(painter, f.asked.back(), life);
        } else {
            // Any other fault shows the asked stroke itself, both highlighted and numbered.
            writing::drawSmallModel(painter, kSmallModel, *m_character, f.turn.stroke, f.turn.stroke, blink);
        }
        writing::drawWords(painter, font(), kWordsColumn,
                           writing::feedbackWords(feedback, f.turn.stroke, taught), life);
    }
    if (m_help) {
        const double t = std::clamp(double(now - m_help->startMs) / kHelpMs, 0.0, 1.0);
        if (now >= m_help->startMs)
            pencil::draw(painter, partOf(m_help->path, t), 1, pencil::kWidth, kHelped);
    }
    pencil::draw(painter, m_pencil, 1);
}

void WritingView::paintComparison(QPainter& painter) {
    // The child's character, moved from the writing box into its half, beside the model with its numbers.
    strokes::drawWritingBox(painter, kChildBox);
    strokes::Style model;
    model.fillPaper = false;
    model.paleGlyph = false;
    model.penTip = false;
    strokes::drawCharacter(painter, kModelBox, *m_character, strokes::finished(*m_character), model);
    // 228 / 320 = 0.7125, which takes the writing box's centre (256, 180) to (136, 128), the
    // centre of the child's box.
    const double scale = kChildBox.width() / kWritingBox.width();
    const auto toChild = [&](QPointF p) { return kChildBox.topLeft() + (p - kWritingBox.topLeft()) * scale; };
    for (std::size_t k = 0; k < m_kept.size(); ++k) {
        std::vector<QPointF> line;
        for (const QPointF& p : m_kept[k])
            line.push_back(toChild(p));
        if (line.empty())
            continue;
        pencil::draw(painter, line, 1, pencil::kWidth * 0.8, m_keptHelped[k] ? kHelped : pencil::kColour);
    }
    // A second pass, so that no later stroke is drawn across an earlier one's mark.
    for (std::size_t k = 0; k < m_kept.size(); ++k)
        if (!m_kept[k].empty())
            writing::drawStrokeMark(painter, toChild(m_kept[k].back()) + QPointF(9, -9),
                                    m_session->mark(static_cast<int>(k)));
    QFont praiseFont = font();
    praiseFont.setPixelSize(34);
    praiseFont.setBold(true);
    painter.setFont(praiseFont);
    painter.setPen(kPraise);
    // Centred in the visible 512 pixels rather than the full 520, which puts it at 256, midway
    // between the two boxes.
    painter.drawText(QRectF(0, kChildBox.bottom() + 14, kVisibleWidth, 64), Qt::AlignCenter, praiseText());
}

bool WritingView::event(QEvent* event) {
    if (m_input.handle(event))
        return true;
    return QWidget::event(event);
}
