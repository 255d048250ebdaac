#include "playback/MediaDevice.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include <QFileInfo>
#include <QWidget>

#include "playback/FrameSource.h"
#include "playback/WidgetSink.h"

namespace playback {
namespace {

// Frames decoded in one timer step at most, so that catching up after a stall never freezes the window.
constexpr int kMaxDecodesPerStep = 8;
// A display rectangle larger than this on either side is a mistake, not a picture we could allocate.
constexpr int kMaxRectSide = 16384;
// Clip times closer than this are the same moment: ASF stamps frames in milliseconds, markers in 100 ns.
constexpr double kSameTime = 0.001;
// Rounding of the clock's nanoseconds must not make a frame that is due look a hair early.
constexpr double kDueSlack = 1e-6;
constexpr double kMinSpeed = 0.25;
constexpr double kMaxSpeed = 1.0;

} // namespace

MediaDevice::MediaDevice(QObject* parent, std::unique_ptr<PlaybackClock> clock)
    : QObject(parent), m_clock(clock ? std::move(clock) : std::make_unique<SystemClock>()),
      m_source(std::make_unique<FrameSource>()), m_sink(std::make_unique<WidgetSink>()) {
    m_clock->setParent(this);
    connect(m_clock.get(), &PlaybackClock::alarm, this, &MediaDevice::step);
    m_catchUpTimer.setSingleShot(true);
    connect(&m_catchUpTimer, &QTimer::timeout, this, &MediaDevice::catchUpSome);
    m_sink->setBeforePaint([this] { renderIfPending(); });
}

MediaDevice::~MediaDevice() {
    // Whoever mirrors our state may be half destroyed already (the window that owns us is going away).
    blockSignals(true);
    close();
}

void MediaDevice::open(const QString& fileName) {
    open(fileName, UniqueFd());
}

void MediaDevice::open(const QString& fileName, UniqueFd file) {
    close();
    const QString extension = QFileInfo(fileName).suffix().toLower();
    if (extension != QLatin1String("wmv") && extension != QLatin1String("asf"))
        throw MediaError(ErrorCode::NoDevice);
    m_source->setPictureSize(QSize(), 1.0); // drawn nowhere until a display window is set
    m_source->open(fileName, std::move(file));
    ++m_opens;
    m_state = State::Open;
    m_rect = QRect(QPoint(0, 0), m_source->clipSize());
    resetPlaybackState();
    emit stateChanged();
}

int MediaDevice::streamOpens() const {
    return m_source->streamOpens();
}

const std::vector<double>& MediaDevice::strokeStarts() const {
    return m_source->strokeStarts();
}

void MediaDevice::resetPlaybackState() {
    m_position = 0.0;
    m_playFrom = 0.0;
    m_pauseAt = -1.0;
    m_renderPending = false;
    m_catchUpTimer.stop();
}

template <typename Operation> void MediaDevice::orClose(Operation operation) {
    try {
        operation();
    } catch (const MediaError&) {
        close();
        throw;
    }
}

QRect MediaDevice::where() const {
    requireOpen();
    return m_rect;
}

void MediaDevice::setDisplayWindow(QWidget* window) {
    requireOpen();
    if (window && m_sink->isAttached() && m_sink->window() == window)
        return; // the same display keeps its video widget and what it shows
    m_sink->attach(window, m_rect);
    updatePictureSize();
    if (!m_sink->isAttached())
        return;
    if (m_source->isBehind()) {
        render();
    } else {
        // A new window is usually followed by put() with its real size: making the picture at the clip's
        // full size now would be thrown away at once. Drawn when painted, unless put() comes first.
        m_renderPending = true;
        m_sink->presentWhenPainted();
    }
    m_sink->show();
}

void MediaDevice::put(const QRect& rect) {
    requireOpen();
    if (rect.width() <= 0 || rect.height() <= 0 || rect.width() > kMaxRectSide ||
        rect.height() > kMaxRectSide)
        throw MediaError(ErrorCode::Unknown);
    m_rect = rect;
    updatePictureSize();
    fitDecoderToDisplay();
    if (!m_sink->isAttached())
        return;
    m_sink->setGeometry(rect);
    if (!render())
        throw MediaError(ErrorCode::Unknown);
}

void MediaDevice::updatePictureSize() {
    if (!m_sink->isAttached()) {
        m_source->setPictureSize(QSize(), 1.0);
        return;
    }
    // Made straight at the screen's pixels, so that a scaled desktop gets a sharp picture too.
    const qreal ratio = m_sink->devicePixelRatio();
    m_source->setPictureSize((QSizeF(m_rect.size()) * ratio).toSize(), ratio);
}

void MediaDevice::fitDecoderToDisplay() {
    if (isPlaying())
        return;
    orClose([this] { m_source->fitToPictureSize(); });
}

void MediaDevice::play() {
    requireOpen();
    stop(); // a pending play ends here (Aborted); this one goes on from the same position
    if (m_state == State::Ended) {
        postNotification(Notification::Successful);
        return;
    }
    fitDecoderToDisplay();
    orClose([this] { m_source->catchUp(); });
    m_state = State::Playing;
    m_pauseAt = -1.0;
    restartClock(m_position);
    m_sink->show();
    m_clock->wakeAt(m_clock->now());
    emit stateChanged();
}

void MediaDevice::seekToStart() {
    requireOpen();
    stop();
    orClose([this] { m_source->rewind(); });
    m_catchUpTimer.stop();
    m_position = 0.0;
    m_state = State::Open;
    render();
}

double MediaDevice::position() const {
    if (m_state != State::Playing)
        return m_position;
    // Never past the frame that is about to be shown: resuming from here shows it.
    double position = clipClock();
    if (m_source->hasNext())
        position = std::min(position, m_source->nextTime());
    else if (m_source->decodingEnded())
        position = std::min(position, m_source->endTime());
    if (m_pauseAt >= 0.0)
        position = std::min(position, m_pauseAt);
    return position;
}

void MediaDevice::stop() {
    if (!isPlaying())
        return;
    m_clock->cancel();
    m_source->halt();
    m_position = position();
    m_state = State::Open;
    m_pauseAt = -1.0;
    postNotification(Notification::Aborted);
    emit stateChanged();
}

void MediaDevice::pause() {
    if (m_state != State::Playing)
        return;
    m_clock->cancel();
    m_source->halt();
    m_position = position();
    m_state = State::Paused;
    m_pauseAt = -1.0;
    emit stateChanged();
}

void MediaDevice::resume() {
    if (m_state != State::Paused)
        return;
    orClose([this] { m_source->catchUp(); });
    m_state = State::Playing;
    restartClock(m_position);
    m_clock->wakeAt(m_clock->now());
    emit stateChanged();
}

void MediaDevice::seek(double clipTime) {
    requireOpen();
    const bool running = m_state == State::Playing;
    if (running)
        m_clock->cancel();
    double time = std::isfinite(clipTime) ? std::max(0.0, clipTime) : 0.0;
    if (m_source->declaredEnd() > 0.0)
        time = std::min(time, m_source->declaredEnd());
    updatePictureSize();
    const Picture* kept = m_sink->isAttached() ? m_source->keptPicture(m_source->strokeAt(time)) : nullptr;
    if (kept) {
        // The stroke's picture is at hand: show it now, decode up to it only when playing goes on.
        m_renderPending = false; // the paint must not replace it with the frame decoded before
        m_sink->present(*kept);
        m_source->showedKeptPicture(time);
        m_catchUpTimer.start(0);
    } else {
        m_catchUpTimer.stop();
        orClose([this, time] { m_source->decodeTo(time); });
        render();
    }
    m_position = time;
    if (m_state == State::Ended)
        m_state = State::Open;
    if (running) {
        orClose([this] { m_source->catchUp(); });
        restartClock(time);
        m_clock->wakeAt(m_clock->now());
    }
    emit stateChanged();
}

void MediaDevice::setSpeed(double speed) {
    if (!(speed >= kMinSpeed && speed <= kMaxSpeed))
        throw MediaError(ErrorCode::Unknown);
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

void MediaDevice::nextStroke() {
    const std::vector<double>& starts = m_source->strokeStarts();
    if (!isPlaying() || starts.empty())
        return;
    // Pressed again on the way, it goes one stroke further.
    const double from = m_pauseAt >= 0.0 ? m_pauseAt : position();
    const auto next =
        std::find_if(starts.begin(), starts.end(), [from](double start) { return start > from + kSameTime; });
    m_pauseAt = next != starts.end() ? *next : -1.0;
    if (m_state == State::Paused) {
        const double pauseAt = m_pauseAt;
        resume();
        m_pauseAt = pauseAt;
    } else {
        m_clock->wakeAt(m_clock->now());
    }
}

void MediaDevice::previousStroke() {
    if (!isPlaying() || m_source->strokeStarts().empty())
        return;
    pause();
    const double from = m_position;
    double target = 0.0;
    for (const double start : m_source->strokeStarts()) {
        if (start < from - kSameTime)
            target = start;
    }
    seek(target);
}

void MediaDevice::catchUpSome() {
    if (!isOpen())
        return;
    try {
        if (m_source->catchUpSome())
            m_catchUpTimer.start(0);
    } catch (const MediaError&) {
        close(); // nothing of the clip is left to show; a pending play is reported Aborted
    }
}

void MediaDevice::close() {
    if (!isOpen())
        return;
    stop();
    m_sink->attach(nullptr, QRect());
    m_source->close();
    m_rect = QRect();
    m_state = State::Closed;
    resetPlaybackState();
    emit stateChanged();
}

void MediaDevice::requireOpen() const {
    if (!isOpen())
        throw MediaError(ErrorCode::NotOpen);
}

void MediaDevice::postNotification(Notification notification) {
    // Queued, so that it arrives as an event even when raised inside play(), stop() or close().
    QMetaObject::invokeMethod(
        this, [this, notification] { emit notified(notification); }, Qt::QueuedConnection);
}

double MediaDevice::clipClock() const {
    if (m_state != State::Playing)
        return m_position;
    return m_playFrom + static_cast<double>(m_clock->now() - m_clockStart) / 1e9 * m_speed;
}

std::int64_t MediaDevice::dueAt(double clipTime) const {
    return m_clockStart + static_cast<std::int64_t>(std::ceil((clipTime - m_playFrom) / m_speed * 1e9));
}

void MediaDevice::restartClock(double clipTime) {
    m_playFrom = clipTime;
    m_clockStart = m_clock->now();
    m_firstStepOfRun = true;
}

void MediaDevice::step() {
    FrameSource& source = *m_source;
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
                if (!render()) {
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
    if ((presented && !render()) || source.failed()) {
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

void MediaDevice::finishPlay(Notification notification) {
    m_clock->cancel();
    m_source->halt();
    m_state = State::Ended;
    m_pauseAt = -1.0;
    m_position = notification == Notification::Successful ? m_source->endTime() : m_source->shownTime();
    // After a failure nothing more can be read: the position counts as the end, so a rewind comes first.
    postNotification(notification);
    emit stateChanged();
}

void MediaDevice::renderIfPending() {
    if (!m_renderPending)
        return;
    m_renderPending = false;
    if (!isOpen() || !m_source->hasShown())
        return;
    updatePictureSize();
    // Inside a paint: a failure to go back to the start cannot close the device here (that deletes the
    // widget being painted); it closes from the event loop, unless another clip is open by then.
    if (!isPlaying()) {
        try {
            m_source->fitToPictureSize();
        } catch (const MediaError&) {
            QMetaObject::invokeMethod(
                this,
                [this, clip = m_opens] {
                    if (clip == m_opens)
                        close();
                },
                Qt::QueuedConnection);
            return;
        }
    }
    m_sink->setPicture(m_source->shownPicture());
}

bool MediaDevice::render() {
    m_renderPending = false;
    if (!m_sink->isAttached() || !m_source->hasShown())
        return true;
    try {
        orClose([this] { m_source->catchUp(); });
    } catch (const MediaError&) {
        return false;
    }
    updatePictureSize();
    const Picture picture = m_source->shownPicture();
    if (picture.isNull())
        return false;
    m_sink->present(picture);
    return true;
}

} // namespace playback
