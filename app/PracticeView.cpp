/*
 * Turns mouse, pen and touch input into attempts at strokes and paints what comes of them. An
 * input handler claims m_source through begin(), adds points with penMove() and ends in finish(),
 * where penUp() submits the line to the session and turns the answer into timed effects. tick()
 * expires those effects, moves m_done on after a stroke drawn for the child, and stops its own
 * timer when nothing is left. paintEvent() lays the effects over a cached board. Until start() has
 * made a session, presses are ignored.
 */
#include "app/PracticeView.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QTabletEvent>
#include <QTouchEvent>

#include "app/Pencil.h"
#include "app/TracingCues.h"
#include "app/WritingPictures.h"
#include "strokes/Renderer.h"

namespace {

constexpr qint64 kAcceptFadeMs = 350;    // the pencil turns into ink
constexpr qint64 kMissFadeMs = 450;      // the pencil fades away
constexpr qint64 kStarMs = 900;          // the small star after an accepted stroke
constexpr qint64 kMissSignMs = 1600;     // the sign where a missed stroke went wrong
constexpr qint64 kEndingMarkMs = 1600;   // the mark of a wrong ending (the stroke counts)
constexpr double kOwnLineOpacity = 0.55; // the child's own line, kept over the ink of an accepted stroke

// The static clock starts at the first call and runs on from there, so a value means nothing
// alone; only the difference between two calls does.
qint64 nowNs() {
    static QElapsedTimer clock = [] {
        QElapsedTimer c;
        c.start();
        return c;
    }();
    return clock.nsecsElapsed();
}

} // namespace

PracticeView::PracticeView(QWidget* parent) : QWidget(parent) {
    setAttribute(Qt::WA_AcceptTouchEvents);
    // Qt no longer clears the background before a paint, so paintEvent() has to cover the area
    // itself. The board does that: it is as large as the widget and filled with paper.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::CrossCursor);
    m_tick.setTimerType(Qt::PreciseTimer);
    // Effects take their progress from m_clock, not from a count of ticks, so a late tick drops
    // frames but does not slow an animation.
    m_tick.setInterval(16);
    connect(&m_tick, &QTimer::timeout, this, &PracticeView::tick);
    m_clock.start();
}

PracticeView::~PracticeView() = default;

QString PracticeView::praiseText() {
    return QStringLiteral("よくできました");
}

// finished() stays false while a demonstration runs, so when the last stroke is drawn for the
// child the praise waits for the drawing to end.
QString PracticeView::praise() const {
    return finished() ? tracing::praiseFor(doneAlone(), m_character->strokeCount()) : QString();
}

int PracticeView::doneAlone() const {
    return int(std::count(m_alone.begin(), m_alone.end(), true));
}

// The pen paths are divided by the box size, so the session compares them in the same 0-to-1
// coordinates that toBox() gives the attempts. Both lists get one entry per stroke in stroke
// order, because the session's stroke number later indexes the character too.
void PracticeView::start(const strokes::Character& character) {
    std::vector<std::vector<QPointF>> paths;
    std::vector<practice::EndKind> endings;
    for (const strokes::Stroke& s : character.strokes()) {
        std::vector<QPointF> path;
        for (const QPointF& p : s.penPath())
            path.push_back(p / strokes::kBoxSize);
        paths.push_back(std::move(path));
        // The cast goes by number alone: the two EndKind enums must keep the same values in the
        // same order.
        endings.push_back(static_cast<practice::EndKind>(s.endKind()));
    }
    m_character = &character;
    m_session = std::make_unique<practice::Session>(std::move(paths), std::move(endings));
    m_timeline.emplace(character);
    // Comes last: restart() sizes m_alone and draws the board from m_character.
    restart();
}

// Also works before the first start(): m_alone is then empty and the board plain paper.
void PracticeView::restart() {
    if (m_session)
        m_session->restart();
    m_done = 0;
    m_boardDone = -1;
    m_pencil.clear();
    m_endingMark.reset();
    m_lastEnding = practice::EndingFault::None;
    m_penDown = false;
    m_fades.clear();
    m_demo.reset();
    m_hinted = false;
    m_starStroke = -1;
    m_ownLines.clear();
    m_alone.assign(m_character ? std::size_t(m_character->strokeCount()) : 0, false);
    m_missSign.reset();
    m_finger = StrokeFinger();
    m_source = Source::None;
    m_tick.stop();
    rebuildBoard();
    update();
    // Emitted after all the resets, so a listener that asks the view finds the new round.
    emit roundStarted();
}

// The view point (256, 180) gives (160, 160) / 320 = (0.5, 0.5), the middle of the box. Nothing is
// clamped: a line that leaves the box gets values below 0 or above 1.
QPointF PracticeView::toBox(QPointF viewPoint) const {
    return (viewPoint - kWritingBox.topLeft()) / kWritingBox.width();
}

// The pixmap is made in device pixels and told its ratio, so drawing goes on in widget units: a
// 520 x 360 view on a screen of ratio 2 gets 1040 x 720 pixels.
void PracticeView::rebuildBoard() {
    const qreal ratio = devicePixelRatioF();
    m_board = QPixmap((QSizeF(size()) * ratio).toSize());
    m_board.setDevicePixelRatio(ratio);
    strokes::Style style;
    m_board.fill(style.paper);
    m_boardDone = m_done;
    m_boardNumber = false;
    if (!m_character)
        return;
    QPainter painter(&m_board);
    painter.scale(m_scale, m_scale);
    // The stroke asked for shows its number and its start (the pen tip waiting there), as the clip shows
    // them at that stroke's start; the finished character shows neither.
    const bool done = m_done >= m_character->strokeCount();
    style.numbers = !done;
    style.penTip = !done;
    const strokes::Moment moment =
        done ? strokes::finished(*m_character) : strokes::partway(*m_character, m_done, 0);
    strokes::drawCharacter(painter, kWritingBox, *m_character, moment, style);
    m_boardNumber = !done;
    painter.setRenderHint(QPainter::Antialiasing);
    // The opacity is the one at which an accepted line's fade ends in paintEvent(), so the line
    // does not jump when the board takes it over.
    for (const std::vector<QPointF>& line : m_ownLines)
        pencil::draw(painter, line, kOwnLineOpacity);
}

void PracticeView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    rebuildBoard();
}

void PracticeView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.drawPixmap(0, 0, m_board);
    if (!m_character)
        return;
    painter.scale(m_scale, m_scale);
    painter.setRenderHint(QPainter::Antialiasing);
    const qint64 now = m_clock.elapsed();
    strokes::Style style;

    // Strokes accepted since the board was drawn: their ink fades in while the pencil fades out.
    for (int k = std::max(m_boardDone, 0); k < m_done; ++k) {
        // Full ink is the default for a stroke whose fade has ended while the board still lacks
        // it. This happens when the next stroke is accepted within the 350 ms, as tick() then puts
        // off the rebuild. With a fade running, 175 ms gives 0.5.
        double ink = 1;
        for (const Fade& f : m_fades)
            if (f.accepted && f.stroke == k)
                ink = std::clamp(double(now - f.startMs) / kAcceptFadeMs, 0.0, 1.0);
        QColor colour = style.ink;
        colour.setAlphaF(static_cast<float>(ink));
        strokes::drawShare(painter, kWritingBox, *m_character, k, colour);
    }
    for (const Fade& f : m_fades) {
        // A missed line fades away; an accepted one only softens, and stays over its ink.
        const double t =
            std::clamp(double(now - f.startMs) / (f.accepted ? kAcceptFadeMs : kMissFadeMs), 0.0, 1.0);
        // Halfway through its fade an accepted line has 1 - 0.45 * 0.5 = 0.775 and ends at 0.55; a
        // missed one has 0.5 and ends at 0.
        pencil::draw(painter, f.points, f.accepted ? 1 - (1 - kOwnLineOpacity) * t : 1 - t);
    }
    if (m_missSign) {
        const double t = double(now - m_missSign->startMs) / kMissSignMs;
        tracing::drawMissSign(painter, m_missSign->place, t,
                              m_missSign->towards ? &*m_missSign->towards : nullptr);
    }
    if (m_endingMark) {
        // Clamped to 1 for the first 1200 ms, then falling to 0 over the last 400: after 1400 ms
        // it is 200 / 400 = 0.5.
        const double left = double(kEndingMarkMs - (now - m_endingMark->startMs)) / 400;
        writing::drawEndingMark(painter, font(), m_endingMark->at, m_endingMark->heading,
                                m_endingMark->taught, std::clamp(left, 0.0, 1.0));
    }

    if (m_demo) {
        // Negative at first, since startDemo() sets the start kMissFadeMs ahead: 100 ms after the
        // miss this is -0.35.
        const double seconds = (now - m_demo->startMs) / 1000.0;
        const strokes::Moment moment = strokes::partwayLength(
            *m_character, m_demo->stroke, m_timeline->drawnAfter(m_demo->stroke, seconds));
        strokes::Style demo;
        // The box and the pale glyph are already on the board underneath; drawing them again would
        // cover the fading pencil and the marks painted above.
        demo.writingBox = false;
        demo.paleGlyph = false;
        strokes::drawCharacter(painter, kWritingBox, *m_character, moment, demo);
    }

    // m_starStroke keeps its value after the star has gone; the test of t is what hides it. The
    // star reaches full size at t = 0.25 (225 ms), holds until 0.6, then fades: at t = 0.8 the
    // opacity is 0.2 / 0.4 = 0.5.
    if (m_starStroke >= 0) {
        const double t = double(now - m_starMs) / kStarMs;
        if (t < 1) {
            const QPointF end =
                strokes::boxToTarget(kWritingBox).map(m_character->stroke(m_starStroke).end());
            const double grow = std::min(1.0, t * 4);
            tracing::drawStar(painter, end + QPointF(14, -14), 11 * grow, t < 0.6 ? 1 : (1 - t) / 0.4);
        }
    }

    pencil::draw(painter, m_pencil, 1);

    if (finished()) {
        QFont font = this->font();
        font.setBold(true);
        tracing::drawPraise(painter, font, kWritingBox, kVisibleWidth, praise(), m_alone);
    }

    // Several points may come before one paint. Each overwrites the arrival time, so the delay is
    // that of the newest, and resetting to -1 keeps later animation frames from reporting it
    // again.
    if (m_pendingInputNs >= 0) {
        emit pencilPainted(nowNs() - m_pendingInputNs);
        m_pendingInputNs = -1;
    }
}

void PracticeView::setScale(double scale) {
    m_scale = scale;
    resize(QSizeF(kWidth * scale, kHeight * scale).toSize()); // the board is drawn again for the new size
}

// toAlignedRect() rounds outwards, so a fractional scale cuts no edge pixels: at scale 1.5 a left
// edge of 21 becomes 31.5 and is taken as 31.
QRect PracticeView::inWidget(const QRectF& board) const {
    return QRectF(board.topLeft() * m_scale, board.size() * m_scale).toAlignedRect();
}

QRectF PracticeView::pencilBounds(std::size_t from) const {
    QRectF bounds(m_pencil[from], QSizeF(0, 0));
    for (std::size_t i = from; i < m_pencil.size(); ++i)
        bounds = bounds.united(QRectF(m_pencil[i], QSizeF(0, 0)));
    const double margin = pencil::kWidth + 2;
    return bounds.adjusted(-margin, -margin, margin, margin);
}

void PracticeView::penDown(QPointF p) {
    // While a stroke demonstrates itself the hand is ignored; begin() sees this from m_penDown
    // staying false.
    if (!m_session || m_demo)
        return;
    // The press that ends the praise only starts the new round. It leaves no pencil point, so the
    // rest of that press draws nothing.
    if (m_session->finished()) {
        restart();
        return;
    }
    m_penDown = true;
    m_missSign.reset();
    // m_pencil and m_pencilMs get their entries together, here and in penMove(), so that index i
    // is one point and its time.
    m_pencil.assign(1, p);
    m_pencilMs.assign(1, double(m_clock.elapsed()));
    m_endingMark.reset();
    m_pendingInputNs = nowNs();
    update(inWidget(pencilBounds(0)));
}

void PracticeView::penMove(QPointF p) {
    if (!m_penDown)
        return;
    // A hand at rest adds no points, so a pause shows only as a gap between two times. back() is
    // valid here: while m_penDown is set, the pencil holds at least the point of the press.
    if (p == m_pencil.back())
        return;
    m_pencil.push_back(p);
    m_pencilMs.push_back(double(m_clock.elapsed()));
    m_pendingInputNs = nowNs();
    // The smoothed line changes from the point before the previous one on.
    update(inWidget(pencilBounds(m_pencil.size() >= 3 ? m_pencil.size() - 3 : 0)));
}

void PracticeView::penUp() {
    if (!m_penDown)
        return;
    m_penDown = false;
    // A moved-from vector has no promised content, so it is cleared as well. m_pencilMs stays as
    // it is, since the samples below still need the times.
    std::vector<QPointF> attempt = std::move(m_pencil);
    m_pencil.clear();
    // A touch that never moved is not a stroke: nothing is checked and nothing is held against the child.
    double spread = 0;
    // This is the farthest distance from the first point, not the length of the line: a loop that
    // returns to its start still counts, while trembling within 2 pixels does not.
    for (const QPointF& p : attempt)
        spread = std::max(spread, QLineF(attempt.front(), p).length());
    if (spread < 3) {
        update();
        return;
    }

    std::vector<QPointF> inBox;
    inBox.reserve(attempt.size());
    std::vector<practice::PenSample> samples;
    for (std::size_t i = 0; i < attempt.size(); ++i) {
        inBox.push_back(toBox(attempt[i]));
        samples.push_back({inBox.back(), i < m_pencilMs.size() ? m_pencilMs[i] : 0.0, -1});
    }
    const qint64 now = m_clock.elapsed();
    samples.push_back({inBox.back(), double(now), -1}); // the lift: a stop's rest shows only here
    const practice::Session::Turn turn = m_session->submit(std::span<const practice::PenSample>(samples));
    // A wrong ending is mentioned with a mark at the stroke's end; the stroke still counts.
    m_lastEnding = turn.endingChecked ? turn.ending.fault : practice::EndingFault::None;
    if (m_lastEnding != practice::EndingFault::None) {
        // Walks back to the nearest point at least 15 pixels from the end, so that the last tiny
        // movements do not decide the heading. With x = 0, 10, 20, 24 the distances are 24, 14, 4,
        // 0: it stops at the first point, and the heading is 24 to the right. A shorter line uses
        // its first point.
        std::size_t back = attempt.size() - 1;
        while (back > 0 && QLineF(attempt[back], attempt.back()).length() < 15)
            --back;
        m_endingMark =
            EndingMark{attempt.back(), attempt.back() - attempt[back], m_session->endKind(turn.stroke), now};
    }
    const bool accepted = turn.outcome == practice::Session::Outcome::Accepted;
    m_missSign.reset();
    if (accepted) {
        // A copy, because the fade below takes the attempt itself by move; whatever needs its
        // points must come before that.
        m_ownLines.push_back(attempt);
        // Set for an accepted stroke even if it had shown itself first; a stroke drawn for the
        // child stays false.
        m_alone[std::size_t(turn.stroke)] = true;
    } else if (turn.outcome == practice::Session::Outcome::Missed) {
        // The first miss: a gentle sign where it went wrong, before any hint.
        const QTransform toView = strokes::boxToTarget(kWritingBox);
        const strokes::Stroke& stroke = m_character->stroke(turn.stroke);
        const QPointF place = tracing::missPlace(*m_character, turn.stroke, turn.check.miss, inBox);
        // The place comes in box coordinates and is turned back into view pixels, the reverse of
        // toBox().
        MissSign sign{kWritingBox.topLeft() + place * kWritingBox.width(), std::nullopt, now};
        // Only a wrong direction or start gets a point to aim at: the second point of the pen
        // path, or the stroke's end if the path has just one.
        if (turn.check.miss == practice::Miss::Direction || turn.check.miss == practice::Miss::Start)
            sign.towards = toView.map(stroke.penPath().size() > 1 ? stroke.penPath()[1] : stroke.end());
        m_missSign = sign;
    }
    m_fades.push_back({std::move(attempt), accepted, turn.stroke, now});
    // The board is not rebuilt here. With m_done ahead of m_boardDone, paintEvent() fades the new
    // ink in, and tick() rebuilds afterwards.
    if (accepted) {
        m_done = turn.stroke + 1;
        m_hinted = false;
        m_starStroke = turn.stroke;
        m_starMs = now;
    }
    emit strokeChecked(turn.stroke, static_cast<int>(turn.outcome));
    // When the last stroke is drawn for the child, roundFinished() is left to tick(), which emits
    // it once the drawing has ended.
    if (turn.outcome == practice::Session::Outcome::MissedHint)
        startDemo(turn.stroke, false);
    else if (turn.outcome == practice::Session::Outcome::DrawnForChild)
        startDemo(turn.stroke, true);
    else if (accepted && m_session->finished())
        emit roundFinished();
    ensureTicking();
    update();
}

// The session never sees the line, so no miss is counted. With m_penDown false, later moves or a
// lift of the same contact do nothing.
void PracticeView::cancelPen() {
    m_source = Source::None;
    m_penDown = false;
    m_pencil.clear();
    update();
}

// The signal goes out at once, before the drawing moves, and from here on penDown() refuses input
// until tick() clears m_demo.
void PracticeView::startDemo(int stroke, bool forChild) {
    // It begins once the missed pencil has faded.
    m_demo = Demo{stroke, forChild, m_clock.elapsed() + kMissFadeMs};
    emit demonstrationStarted(stroke, forChild);
}

// Starting a running QTimer would begin its interval anew, hence the test.
void PracticeView::ensureTicking() {
    if (!m_tick.isActive())
        m_tick.start();
}

// The order matters: ended fades go first, because the rebuild waits for them, and the timer is
// stopped only after every effect has been looked at.
void PracticeView::tick() {
    const qint64 now = m_clock.elapsed();
    std::erase_if(m_fades, [now](const Fade& f) {
        return now - f.startMs >= (f.accepted ? kAcceptFadeMs : kMissFadeMs);
    });
    if (m_demo) {
        const double seconds = (now - m_demo->startMs) / 1000.0;
        const double duration =
            m_timeline->strokeEnd(m_demo->stroke) - m_timeline->strokeStart(m_demo->stroke);
        if (seconds >= duration) {
            // Copied and reset before the signals, so that finished() is already true for
            // listeners when this was the last stroke. A stroke only shown leaves m_done alone:
            // the child still has to draw it.
            const Demo demo = *m_demo;
            m_demo.reset();
            if (demo.forChild) {
                m_done = demo.stroke + 1;
                m_hinted = false;
            } else {
                m_hinted = true;
                m_boardDone = -1; // draw the number on the board
            }
            emit demonstrationFinished(demo.stroke, demo.forChild);
            if (demo.forChild && m_session->finished())
                emit roundFinished();
        }
    }
    const bool inkFading =
        std::any_of(m_fades.begin(), m_fades.end(), [](const Fade& f) { return f.accepted; });
    // The board holds its strokes in full ink, so rebuilding during a fade would make the new
    // stroke jump to full strength.
    if (!inkFading && m_boardDone != m_done)
        rebuildBoard();
    const bool starShining = m_starStroke >= 0 && now - m_starMs < kStarMs;
    if (m_missSign && now - m_missSign->startMs >= kMissSignMs)
        m_missSign.reset();
    if (m_endingMark && now - m_endingMark->startMs >= kEndingMarkMs)
        m_endingMark.reset();
    if (m_fades.empty() && !m_demo && !starShining && !m_missSign && !m_endingMark)
        m_tick.stop();
    // Needed even when the timer has just stopped: this last paint removes what the ended effects
    // left on the screen.
    update();
}

void PracticeView::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) {
        event->ignore(); // a right click asks the panel for its menu
        return;
    }
    // A press counts only when nothing else is drawing. Dividing by the scale gives board pixels:
    // at scale 2 the widget point (512, 360) is (256, 180).
    if (m_source == Source::None)
        begin(Source::Mouse, event->position() / m_scale);
}

void PracticeView::mouseMoveEvent(QMouseEvent* event) {
    if (m_source == Source::Mouse)
        penMove(event->position() / m_scale);
}

void PracticeView::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton && m_source == Source::Mouse)
        finish();
}

void PracticeView::tabletEvent(QTabletEvent* event) {
    // Accepted, so that no mouse events are made from the pen as well.
    event->accept();
    switch (event->type()) {
    case QEvent::TabletPress:
        // The pen wins over a palm resting on the screen: a line the palm began is dropped unchecked, and
        // the touches down now are ignored until they lift.
        if (m_source == Source::Finger)
            cancelPen();
        m_finger.ignoreCurrentTouches();
        // A mouse stroke under way keeps the board; the pen's moves and lift then fall through,
        // since m_source is not Pen.
        if (m_source == Source::None)
            begin(Source::Pen, event->position() / m_scale);
        break;
    case QEvent::TabletMove:
        if (m_source == Source::Pen)
            penMove(event->position() / m_scale);
        break;
    case QEvent::TabletRelease:
        if (m_source == Source::Pen)
            finish();
        break;
    default:
        break;
    }
}

bool PracticeView::event(QEvent* event) {
    switch (event->type()) {
    case QEvent::TouchBegin:
    case QEvent::TouchUpdate:
    case QEvent::TouchEnd:
    case QEvent::TouchCancel: {
        // Accepting the touch keeps Qt from making mouse events of it too. The finger that began a stroke
        // draws it alone (StrokeFinger); while a pen or the mouse draws, fingers are a resting hand.
        auto* touch = static_cast<QTouchEvent*>(event);
        // A widget that does not accept TouchBegin is sent no updates or end for that touch.
        event->accept();
        if (m_source == Source::Pen || m_source == Source::Mouse) {
            m_finger.ignoreCurrentTouches();
            return true;
        }
        const StrokeFinger::Step step = m_finger.onTouch(event->type(), touch->points());
        switch (step.act) {
        case StrokeFinger::Act::Down:
            begin(Source::Finger, step.at / m_scale);
            break;
        case StrokeFinger::Act::Move:
            penMove(step.at / m_scale);
            break;
        // The lift may lie beyond the last move, so it is added as a point first; penMove() drops
        // it if it is the same.
        case StrokeFinger::Act::Up:
            penMove(step.at / m_scale);
            finish();
            break;
        case StrokeFinger::Act::Cancel:
            cancelPen();
            break;
        case StrokeFinger::Act::None:
            break;
        }
        return true;
    }
    default:
        return QWidget::event(event);
    }
}

// penDown() may refuse the press or use it to restart the round. m_source then stays None, and the
// next press from another device is free to draw.
void PracticeView::begin(Source source, QPointF p) {
    penDown(p);
    m_source = m_penDown ? source : Source::None;
}

// Released before penUp(), so the board is free again on each of its ways out, also after a mere
// tap.
void PracticeView::finish() {
    m_source = Source::None;
    penUp();
}
