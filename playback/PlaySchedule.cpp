#include "playback/PlaySchedule.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "playback/FrameSource.h"

namespace playback {
namespace {

// Frames decoded in one wakeup at most, so that catching up after a stall never freezes the window.
constexpr int kMaxDecodesPerStep = 8;
// Clip times closer than this are the same moment: ASF stamps frames in milliseconds, markers in 100 ns.
constexpr double kSameTime = 0.001;
// Rounding of the clock's nanoseconds must not make a frame that is due look a hair early.
constexpr double kDueSlack = 1e-6;

} // namespace

PlaySchedule::PlaySchedule(FrameSource& source, std::function<bool()> render,
                           std::unique_ptr<PlaybackClock> clock, QObject* parent)
    : QObject(parent), m_source(source), m_render(std::move(render)), m_clock(std::move(clock)) {
    m_clock->setParent(this);
    connect(m_clock.get(), &PlaybackClock::alarm, this, &PlaySchedule::step);
}

void PlaySchedule::opened() {
    m_state = State::Open;
    m_position = 0.0;
    m_playFrom = 0.0;
    m_pauseAt = -1.0;
}

void PlaySchedule::closed() {
    stop();
    opened();
    m_state = State::Closed;
}

void PlaySchedule::play() {
    if (m_state == State::Ended) {
        postNotification(Notification::Successful);
        return;
    }
    m_state = State::Playing;
    m_pauseAt = -1.0;
    restartClock(m_position);
    m_clock->wakeAt(m_clock->now());
    emit stateChanged();
}

double PlaySchedule::position() const {
    if (m_state != State::Playing)
        return m_position;
    // Never past the frame that is about to be shown: resuming from here shows it.
    double position = clipClock();
    if (m_source.hasNext())
        position = std::min(position, m_source.nextTime());
    else if (m_source.decodingEnded())
        position = std::min(position, m_source.endTime());
    if (m_pauseAt >= 0.0)
        position = std::min(position, m_pauseAt);
    return position;
}

void PlaySchedule::stop() {
    if (!isPlaying())
        return;
    m_clock->cancel();
    m_source.halt();
    m_position = position();
    m_state = State::Open;
    m_pauseAt = -1.0;
    postNotification(Notification::Aborted);
    emit stateChanged();
}

void PlaySchedule::pause() {
    if (m_state != State::Playing)
        return;
    m_clock->cancel();
    m_source.halt();
    m_position = position();
    m_state = State::Paused;
    m_pauseAt = -1.0;
    emit stateChanged();
}

void PlaySchedule::resume() {
    if (m_state != State::Paused)
        return;
    m_source.catchUp();
    m_state = State::Playing;
    restartClock(m_position);
    m_clock->wakeAt(m_clock->now());
    emit stateChanged();
}

void PlaySchedule::movedTo(double clipTime) {
    m_position = clipTime;
    if (m_state == State::Ended)
        m_state = State::Open;
    if (m_state == State::Playing) {
        m_source.catchUp();
        restartClock(clipTime);
        m_clock->wakeAt(m_clock->now());
    }
    emit stateChanged();
}

void PlaySchedule::setSpeed(double speed) {
    if (speed == m_speed)
        return;
    const bool running = m_state == State::Playing;
    const double now = running ? clipClock() : 0.0;
    m_speed = speed;
    if (running) {
        restartClock(now);
        m_clock->wakeAt(m_clock->now());
    }
    emit stateChanged();
}

void PlaySchedule::playToNextStroke() {
    const std::vector<double>& starts = m_source.strokeStarts();
    if (!isPlaying() || starts.empty())
        return;
    // Pressed again on the way, it goes one stroke further.
    const double from = m_pauseAt >= 0.0 ? m_pauseAt : position();
    const auto next =
        std::find_if(starts.begin(), starts.end(), [from](double start) { return start > from + kSameTime; });
    const double pauseAt = next != starts.end() ? *next : -1.0;
    m_pauseAt = pauseAt;
    if (m_state == State::Paused) {
        resume();
        m_pauseAt = pauseAt;
    } else {
        m_clock->wakeAt(m_clock->now());
    }
}

double PlaySchedule::previousStrokeStart() const {
    const double from = position();
    double target = 0.0;
    for (const double start : m_source.strokeStarts()) {
        if (start < from - kSameTime)
            target = start;
    }
    return target;
}

void PlaySchedule::postNotification(Notification notification) {
    // Queued, so that it arrives as an event even when raised inside play(), stop() or close().
    QMetaObject::invokeMethod(
        this, [this, notification] { emit notified(notification); }, Qt::QueuedConnection);
}

double PlaySchedule::clipClock() const {
    if (m_state != State::Playing)
        return m_position;
    return m_playFrom + static_cast<double>(m_clock->now() - m_clockStart) / 1e9 * m_speed;
}

std::int64_t PlaySchedule::dueAt(double clipTime) const {
    return m_clockStart + static_cast<std::int64_t>(std::ceil((clipTime - m_playFrom) / m_speed * 1e9));
}

void PlaySchedule::restartClock(double clipTime) {
    m_playFrom = clipTime;
    m_clockStart = m_clock->now();
    m_firstStepOfRun = true;
}

void PlaySchedule::step() {
    FrameSource& source = m_source;
    const double now = clipClock();
    // On the way to a stroke start, frames up to it are due and playing pauses there.
    const bool pauseHere = m_pauseAt >= 0.0 && now + kDueSlack >= m_pauseAt;
    const double dueBy = (pauseHere ? m_pauseAt + kSameTime : now) + kDueSlack;
    bool presented = false; // a due frame took the picture's place but is not drawn yet
    bool caughtUp = true;
    int decoded = 0;
    for (;;) {
        if (!source.hasNext() && !source.decodingEnded()) {
            if (decoded == kMaxDecodesPerStep) {
                caughtUp = false; // go on in the next turn of the event loop
                break;
            }
            // The frame that woke us goes on screen before we decode ahead, so it is shown on time.
            // Only when we are late and keep finding due frames is drawing left to the last of them.
            if (presented && decoded == 0) {
                if (!m_render()) {
                    finishPlay(Notification::Failure);
                    return;
                }
                presented = false;
            }
            ++decoded;
            source.decodeNext();
        }
        if (!source.hasNext() || source.nextTime() > dueBy)
            break;
        // Due: it replaces the picture. A frame whose successor is due as well is never drawn.
        source.advance();
        presented = true;
    }
    if ((presented && !m_render()) || source.failed()) {
        finishPlay(Notification::Failure);
        return;
    }
    if (!caughtUp) {
        m_clock->wakeAt(m_clock->now());
        return;
    }
    if (pauseHere) {
        m_clock->cancel();
        source.halt();
        m_position = m_pauseAt;
        m_pauseAt = -1.0;
        m_state = State::Paused;
        emit stateChanged();
        return;
    }
    if (!source.hasNext() && now + kDueSlack >= source.endTime()) {
        source.reachedEnd();
        finishPlay(Notification::Successful);
        return;
    }
    double due = source.hasNext() ? source.nextTime() : source.endTime();
    if (m_pauseAt >= 0.0)
        due = std::min(due, m_pauseAt);
    // From the second wakeup of a run on: the run's first picture reaches the screen without the thread
    // competing for the processor.
    if (m_firstStepOfRun)
        m_firstStepOfRun = false;
    else
        source.runAhead();
    m_clock->wakeAt(dueAt(due));
}

void PlaySchedule::finishPlay(Notification notification) {
    m_clock->cancel();
    m_source.halt();
    m_state = State::Ended;
    m_pauseAt = -1.0;
    // After a failure nothing more can be read: the position counts as the end, so a rewind comes first.
    m_position = notification == Notification::Successful ? m_source.endTime() : m_source.shownTime();
    postNotification(notification);
    emit stateChanged();
}

} // namespace playback
