#include "playback/MediaDevice.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QWidget>

#include "playback/ClipDecoder.h"
#include "playback/DecodeAhead.h"
#include "playback/FFmpegHandles.h"
#include "playback/FramePicture.h"
#include "playback/ShmPresenter.h"
#include "playback/VideoWidget.h"

namespace playback {
namespace {

// The longest pause between two frames we believe; a longer one comes from a damaged timestamp.
constexpr double kMaxFrameGap = 5.0;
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

// The decoded frames in flight: the one on screen and the next one, with their clip times and, when they
// were converted ahead, their pictures.
struct MediaDevice::Frames {
    AVFrameUPtr shown{ffmpeg().av_frame_alloc()};
    AVFrameUPtr next{ffmpeg().av_frame_alloc()};
    Picture shownPicture;
    Picture nextPicture;
    double shownTime = 0.0;
    double nextTime = 0.0;
    bool hasShown = false;
    bool hasNext = false;
    bool failed = false;

    // The next frame becomes the shown one.
    void advance() {
        std::swap(shown, next);
        shownPicture = std::move(nextPicture);
        nextPicture = Picture();
        shownTime = nextTime;
        hasShown = true;
        hasNext = false;
    }
};

struct MediaDevice::Converters {
    FrameConverter ahead; // the decoding thread's
    SwsContextUPtr shown; // the UI thread's
};

MediaDevice::MediaDevice(QObject* parent, std::unique_ptr<PlaybackClock> clock)
    : QObject(parent), m_clock(clock ? std::move(clock) : std::make_unique<SystemClock>()),
      m_converters(std::make_unique<Converters>()) {
    m_clock->setParent(this);
    connect(m_clock.get(), &PlaybackClock::alarm, this, &MediaDevice::step);
    m_catchUpTimer.setSingleShot(true);
    connect(&m_catchUpTimer, &QTimer::timeout, this, &MediaDevice::catchUpSome);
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

    auto decoder = file ? std::make_unique<ClipDecoder>(std::move(file))
                        : std::make_unique<ClipDecoder>(QFile::encodeName(fileName).toStdString());
    auto frames = std::make_unique<Frames>();
    if (!frames->shown || !frames->next)
        throw MediaError(ErrorCode::Unknown);
    m_ahead = std::make_unique<DecodeAhead>(*decoder, m_converters->ahead);
    m_decoder = std::move(decoder);
    m_frames = std::move(frames);
    m_rect = QRect(0, 0, m_decoder->width(), m_decoder->height());
    resetPlaybackState();
    takeFirstFrame();
    // Stroke starts on the frames' scale (which begins at the first frame), in order, each once.
    for (const double raw : m_decoder->markerTimes()) {
        const double time = std::max(0.0, raw - m_origin);
        if (std::isfinite(time) && (m_declaredEnd < 0.0 || time < m_declaredEnd))
            m_strokeStarts.push_back(time);
    }
    std::sort(m_strokeStarts.begin(), m_strokeStarts.end());
    m_strokeStarts.erase(std::unique(m_strokeStarts.begin(), m_strokeStarts.end(),
                                     [](double a, double b) { return b - a < kSameTime; }),
                         m_strokeStarts.end());
    m_strokePictures.assign(m_strokeStarts.size(), Picture());
    emit stateChanged();
}

void MediaDevice::takeFirstFrame() {
    // A clip is playable only if at least its first frame decodes; it is then the picture at the start.
    if (!decodeNext()) {
        close();
        throw MediaError(ErrorCode::NotAClip);
    }
    m_frames->advance();
    m_pictureTime = -1.0;
}

void MediaDevice::resetDecodingState() {
    m_origin = 0.0;
    m_lastTime = 0.0;
    m_endTime = 0.0;
    m_firstDecoded = false;
    m_framesDecoded = 0;
    m_decodingEnded = false;
    m_decoderBehind = false;
    m_decoderLagging = false;
    m_catchUpTimer.stop();
    m_lastGap = 0.0;
    const double period = m_decoder ? m_decoder->nominalFramePeriod() : -1.0;
    m_framePeriod = period > 0.0 ? std::clamp(period, 0.001, 1.0) : -1.0;
    const double declared = m_decoder ? m_decoder->declaredDuration() : -1.0;
    m_declaredEnd = declared > 0.0 ? declared : -1.0;
    if (m_frames) {
        m_frames->hasShown = false;
        m_frames->hasNext = false;
        m_frames->failed = false;
        m_frames->shownPicture = Picture();
        m_frames->nextPicture = Picture();
    }
}

void MediaDevice::resetPlaybackState() {
    m_position = 0.0;
    m_playFrom = 0.0;
    m_pauseAt = -1.0;
    m_atEnd = false;
    m_paused = false;
    resetDecodingState();
}

QRect MediaDevice::where() const {
    requireOpen();
    return m_rect;
}

void MediaDevice::setDisplayWindow(QWidget* window) {
    requireOpen();
    delete m_video.data();
    m_displayWindow = window;
    m_pictureTime = -1.0;
    if (window) {
        showVideo();
        if (fitDecoderToDisplay())
            render();
    }
}

void MediaDevice::put(const QRect& rect) {
    requireOpen();
    if (rect.width() <= 0 || rect.height() <= 0 || rect.width() > kMaxRectSide ||
        rect.height() > kMaxRectSide)
        throw MediaError(ErrorCode::Unknown);
    m_rect = rect;
    fitDecoderToDisplay();
    if (!m_video)
        return;
    m_video->setGeometry(rect);
    if (!render())
        throw MediaError(ErrorCode::Unknown);
}

void MediaDevice::play() {
    requireOpen();
    stop(); // a pending play ends here (Aborted); this one goes on from the same position
    if (m_atEnd) {
        postNotification(Notification::Successful);
        return;
    }
    catchUp();
    m_playing = true;
    m_paused = false;
    m_pauseAt = -1.0;
    restartClock(m_position);
    showVideo();
    m_clock->wakeAt(m_clock->now());
    emit stateChanged();
}

void MediaDevice::seekToStart() {
    requireOpen();
    stop();
    rewindDecoder();
    m_position = 0.0;
    m_atEnd = false;
    render();
}

bool MediaDevice::wantsHalfSize() const {
    const QSize size = pictureSize();
    return m_decoder->canDecodeHalfSize() && size.width() * 2 <= m_decoder->width() &&
           size.height() * 2 <= m_decoder->height();
}

bool MediaDevice::fitDecoderToDisplay() {
    // Only the first frame has been decoded: going back to the start costs no more than that frame.
    const bool atStart = m_framesDecoded == 1 && !m_decoderBehind && !m_decoderLagging;
    if (m_playing || !atStart || m_decoder->decodesHalfSize() == wantsHalfSize())
        return false;
    rewindDecoder();
    return true;
}

void MediaDevice::decodeAhead() {
    if (!m_playing || m_paused)
        return;
    if (m_video)
        m_ahead->run(pictureSize(), m_video->devicePixelRatioF());
    else
        m_ahead->run(QSize(), 1.0);
}

void MediaDevice::rewindDecoder() {
    try {
        m_ahead->rewind(wantsHalfSize());
        resetDecodingState();
        takeFirstFrame();
    } catch (const MediaError&) {
        close(); // the decoder is gone with its streams; nothing of the clip is left to show
        throw;
    }
}

double MediaDevice::position() const {
    if (!m_playing || m_paused || !m_frames)
        return m_position;
    // Never past the frame that is about to be shown: resuming from here shows it.
    double position = clipClock();
    if (m_frames->hasNext)
        position = std::min(position, m_frames->nextTime);
    else if (m_decodingEnded)
        position = std::min(position, m_endTime);
    if (m_pauseAt >= 0.0)
        position = std::min(position, m_pauseAt);
    return position;
}

void MediaDevice::stop() {
    if (!m_playing)
        return;
    m_clock->cancel();
    m_ahead->halt();
    m_position = position();
    m_playing = false;
    m_paused = false;
    m_pauseAt = -1.0;
    postNotification(Notification::Aborted);
    emit stateChanged();
}

void MediaDevice::pause() {
    if (!m_playing || m_paused)
        return;
    m_clock->cancel();
    m_ahead->halt();
    m_position = position();
    m_paused = true;
    m_pauseAt = -1.0;
    emit stateChanged();
}

void MediaDevice::resume() {
    if (!m_playing || !m_paused)
        return;
    catchUp();
    m_paused = false;
    restartClock(m_position);
    m_clock->wakeAt(m_clock->now());
    emit stateChanged();
}

void MediaDevice::seek(double clipTime) {
    requireOpen();
    const bool running = m_playing && !m_paused;
    if (running)
        m_clock->cancel();
    double time = std::isfinite(clipTime) ? std::max(0.0, clipTime) : 0.0;
    if (m_declaredEnd > 0.0)
        time = std::min(time, m_declaredEnd);
    const int stroke = strokeAt(time);
    const Picture* kept = stroke >= 0 ? &m_strokePictures[static_cast<size_t>(stroke)] : nullptr;
    if (kept && m_video && !kept->isNull() && kept->image.size() == pictureSize()) {
        // The stroke's picture is at hand: show it now, decode up to it only when playing goes on.
        m_renderPending = false; // the paint must not replace it with the frame decoded before
        m_video->picture() = *kept;
        m_video->present();
        m_pictureTime = -1.0;
        m_decoderBehind = true;
        m_decoderLagging = false;
        m_catchUpTimer.start(0);
    } else {
        decodeTo(time);
        render();
    }
    m_position = time;
    m_atEnd = false;
    if (running) {
        catchUp();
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
    const bool running = m_playing && !m_paused;
    const double now = running ? clipClock() : 0.0;
    m_speed = speed;
    if (running) {
        restartClock(now);
        m_clock->wakeAt(m_clock->now());
    }
    emit stateChanged();
}

void MediaDevice::nextStroke() {
    if (!m_playing || m_strokeStarts.empty())
        return;
    // Pressed again on the way, it goes one stroke further.
    const double from = m_pauseAt >= 0.0 ? m_pauseAt : position();
    const auto next = std::find_if(m_strokeStarts.begin(), m_strokeStarts.end(),
                                   [from](double start) { return start > from + kSameTime; });
    m_pauseAt = next != m_strokeStarts.end() ? *next : -1.0;
    if (m_paused) {
        const double pauseAt = m_pauseAt;
        resume();
        m_pauseAt = pauseAt;
    } else {
        m_clock->wakeAt(m_clock->now());
    }
}

void MediaDevice::previousStroke() {
    if (!m_playing || m_strokeStarts.empty())
        return;
    pause();
    const double from = m_position;
    double target = 0.0;
    for (const double start : m_strokeStarts) {
        if (start < from - kSameTime)
            target = start;
    }
    seek(target);
}

int MediaDevice::strokeAt(double clipTime) const {
    for (size_t i = 0; i < m_strokeStarts.size(); ++i) {
        if (std::abs(m_strokeStarts[i] - clipTime) < kSameTime)
            return static_cast<int>(i);
    }
    return -1;
}

void MediaDevice::catchUp() {
    if (m_decoderBehind || m_decoderLagging)
        decodeTo(m_position);
}

void MediaDevice::catchUpSome() {
    if (!isOpen() || (!m_decoderBehind && !m_decoderLagging))
        return;
    Frames& frames = *m_frames;
    try {
        if (m_decoderBehind) {
            rewindDecoder();
            m_decoderLagging = true;
        }
    } catch (const MediaError&) {
        return; // closed; a pending play was reported Aborted
    }
    for (int decoded = 0; decoded < kMaxDecodesPerStep; ++decoded) {
        if (!frames.hasNext && !m_decodingEnded)
            decodeNext();
        if (!frames.hasNext) {
            keepStrokePictures(std::numeric_limits<double>::infinity());
            m_decoderLagging = false;
            return;
        }
        if (frames.nextTime > m_position + kSameTime) {
            m_decoderLagging = false;
            return;
        }
        keepStrokePictures(frames.nextTime);
        frames.advance();
    }
    m_catchUpTimer.start(0);
}

void MediaDevice::decodeTo(double clipTime) {
    Frames& frames = *m_frames;
    m_catchUpTimer.stop();
    if (m_decoderBehind || (frames.hasShown && frames.shownTime > clipTime + kSameTime))
        rewindDecoder();
    m_decoderBehind = false;
    m_decoderLagging = false;
    for (;;) {
        if (!frames.hasNext && !m_decodingEnded)
            decodeNext();
        if (!frames.hasNext) {
            keepStrokePictures(std::numeric_limits<double>::infinity());
            break;
        }
        if (frames.nextTime > clipTime + kSameTime)
            break;
        keepStrokePictures(frames.nextTime);
        frames.advance();
        m_pictureTime = -1.0;
    }
}

void MediaDevice::keepStrokePictures(double nextFrameTime) {
    if (!m_video || !m_frames->hasShown)
        return;
    const double shownTime = m_frames->shownTime;
    for (size_t i = 0; i < m_strokeStarts.size(); ++i) {
        const double start = m_strokeStarts[i];
        // The shown frame is the picture at this start when the next frame comes after it.
        if (start + kSameTime < shownTime || start + kSameTime >= nextFrameTime)
            continue;
        Picture& kept = m_strokePictures[i];
        if (!kept.isNull() && kept.image.size() == pictureSize())
            continue;
        if (m_pictureTime == shownTime && m_video->picture().image.size() == pictureSize())
            kept = m_video->picture(); // shared until the next frame is drawn
        else if (fitsDisplay(m_frames->shownPicture))
            kept = m_frames->shownPicture;
        else if (!scaleShownInto(kept))
            kept = Picture();
    }
}

void MediaDevice::close() {
    if (!isOpen())
        return;
    stop();
    delete m_video.data();
    m_displayWindow = nullptr;
    m_ahead.reset(); // ends its thread
    m_frames.reset();
    m_decoder.reset();
    m_rect = QRect();
    m_strokeStarts.clear();
    m_strokePictures.clear();
    m_pictureTime = -1.0;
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
    if (!m_playing || m_paused)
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

double MediaDevice::normalizedTime(double rawSeconds) {
    if (!m_firstDecoded) {
        m_firstDecoded = true;
        m_origin = std::isnan(rawSeconds) ? 0.0 : rawSeconds;
        m_lastTime = 0.0;
        return 0.0;
    }
    double time = rawSeconds - m_origin;
    if (std::isnan(rawSeconds)) // no timestamp: one frame after the last
        time = m_lastTime + (m_framePeriod > 0.0 ? m_framePeriod : m_lastGap);
    // Backward steps are shown at once; forward jumps are bounded by the clip's declared end and a maximum
    // pause, so that one damaged timestamp cannot hold playback for hours.
    double latest = m_lastTime + kMaxFrameGap;
    if (m_declaredEnd > 0.0)
        latest = std::min(latest, std::max(m_declaredEnd, m_lastTime));
    time = std::clamp(time, m_lastTime, latest);
    m_lastGap = time - m_lastTime;
    m_lastTime = time;
    return time;
}

bool MediaDevice::decodeNext() {
    Frames& frames = *m_frames;
    frames.hasNext = false;
    DecodeAhead::Result result = m_ahead->take();
    switch (result.kind) {
    case ClipDecoder::Result::Frame:
        frames.next = std::move(result.frame);
        frames.nextPicture = std::move(result.picture);
        frames.nextTime = normalizedTime(result.rawTime);
        frames.hasNext = true;
        ++m_framesDecoded;
        return true;
    case ClipDecoder::Result::End: {
        m_decodingEnded = true;
        // The clip lasts to its declared end; without one (or a damaged one), the last frame lasts as long
        // as a frame does.
        if (m_declaredEnd > m_lastTime)
            m_endTime = std::min(m_declaredEnd, m_lastTime + kMaxFrameGap);
        else
            m_endTime = m_lastTime + (m_framePeriod > 0.0 ? m_framePeriod
                                      : m_lastGap > 0.0   ? m_lastGap
                                                          : 0.04);
        return false;
    }
    case ClipDecoder::Result::Failure:
        m_decodingEnded = true;
        frames.failed = true;
        m_endTime = m_lastTime;
        return false;
    }
    return false;
}

void MediaDevice::step() {
    Frames& frames = *m_frames;
    const double now = clipClock();
    // On the way to a stroke start, frames up to it are due and playing pauses there.
    const bool pauseHere = m_pauseAt >= 0.0 && now + kDueSlack >= m_pauseAt;
    const double dueBy = (pauseHere ? m_pauseAt + kSameTime : now) + kDueSlack;
    bool presented = false; // a due frame took the picture's place but is not drawn yet
    bool caughtUp = true;
    int decoded = 0;
    for (;;) {
        if (!frames.hasNext && !m_decodingEnded) {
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
            decodeNext();
        }
        if (!frames.hasNext || frames.nextTime > dueBy)
            break;
        // Due: it replaces the picture. A frame whose successor is due as well is never drawn.
        keepStrokePictures(frames.nextTime);
        frames.advance();
        m_pictureTime = -1.0;
        presented = true;
    }
    if (presented && !render()) {
        finishPlay(Notification::Failure);
        return;
    }
    if (frames.failed) {
        finishPlay(Notification::Failure);
        return;
    }
    if (!caughtUp) {
        m_clock->wakeAt(m_clock->now());
        return;
    }
    if (pauseHere) {
        m_clock->cancel();
        m_ahead->halt();
        m_position = m_pauseAt;
        m_pauseAt = -1.0;
        m_paused = true;
        emit stateChanged();
        return;
    }
    if (!frames.hasNext && now + kDueSlack >= m_endTime) {
        keepStrokePictures(std::numeric_limits<double>::infinity());
        finishPlay(Notification::Successful);
        return;
    }
    double due = frames.hasNext ? frames.nextTime : m_endTime;
    if (m_pauseAt >= 0.0)
        due = std::min(due, m_pauseAt);
    // From the second wakeup of a run on: the run's first picture reaches the screen without the thread
    // competing for the processor.
    if (m_firstStepOfRun)
        m_firstStepOfRun = false;
    else
        decodeAhead();
    m_clock->wakeAt(dueAt(due));
}

void MediaDevice::finishPlay(Notification notification) {
    m_clock->cancel();
    m_ahead->halt();
    m_playing = false;
    m_paused = false;
    m_pauseAt = -1.0;
    m_position = notification == Notification::Successful ? m_endTime : m_frames->shownTime;
    // After a failure nothing more can be read: the position counts as the end, so a rewind comes first.
    m_atEnd = true;
    postNotification(notification);
    emit stateChanged();
}

void MediaDevice::showVideo() {
    if (!m_displayWindow)
        return;
    if (!m_video) {
        if (!m_presenterTried) {
            m_presenter = ShmPresenter::create();
            m_presenterTried = true;
        }
        m_video = new VideoWidget(m_displayWindow, m_presenter.get());
        m_video->setGeometry(m_rect);
        m_video->setBeforePaint([this] { renderIfPending(); });
        if (m_decoderBehind || m_decoderLagging) {
            render();
        } else {
            // A new window is usually followed by put() with its real size: converting the frame at the
            // clip's full size now would be thrown away at once. Drawn when painted, unless put() comes
            // first.
            m_renderPending = true;
            m_video->update();
        }
    }
    m_video->show();
}

void MediaDevice::renderIfPending() {
    if (!m_renderPending)
        return;
    m_renderPending = false;
    // Inside a paint: no decoding here (a failure would close the device and delete the widget being
    // painted); the pending picture is always the frame already decoded.
    if (m_video && m_frames && m_frames->hasShown)
        showShownFrame();
}

QSize MediaDevice::pictureSize() const {
    // Scaled straight to the screen's pixels, so that a scaled desktop gets a sharp picture too.
    const qreal ratio = m_video ? m_video->devicePixelRatioF() : 1.0;
    return (QSizeF(m_rect.size()) * ratio).toSize();
}

bool MediaDevice::fitsDisplay(const Picture& shown) const {
    const QImage& picture = shown.image;
    const qreal ratio = m_video ? m_video->devicePixelRatioF() : 1.0;
    return !picture.isNull() && picture.size() == pictureSize() && picture.devicePixelRatio() == ratio;
}

bool MediaDevice::render() {
    m_renderPending = false;
    if (!m_video || !m_frames || !m_frames->hasShown)
        return true;
    try {
        catchUp();
    } catch (const MediaError&) {
        return false;
    }
    if (!showShownFrame())
        return false;
    m_video->present();
    return true;
}

bool MediaDevice::showShownFrame() {
    if (fitsDisplay(m_frames->shownPicture))
        m_video->picture() = m_frames->shownPicture; // converted ahead: shown as it is
    else if (!scaleShownInto(m_video->picture()))
        return false;
    m_pictureTime = m_frames->shownTime;
    return true;
}

bool MediaDevice::scaleShownInto(Picture& shown) {
    QImage& picture = shown.image;
    const qreal ratio = m_video ? m_video->devicePixelRatioF() : 1.0;
    const QSize size = pictureSize();
    // A picture shared with another (a kept one, or one converted ahead) is replaced, not copied first.
    if (picture.size() != size || picture.devicePixelRatio() != ratio || !picture.isDetached()) {
        shown = newPicture(size, ratio);
        if (picture.isNull())
            return false;
    }
    return convertFrame(m_converters->shown, *m_frames->shown, picture);
}

} // namespace playback
