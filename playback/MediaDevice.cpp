#include "playback/MediaDevice.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include <QFileInfo>
#include <QWidget>

#include "playback/FrameSource.h"
#include "playback/PlaySchedule.h"
#include "playback/WidgetSink.h"

namespace playback {
namespace {

// A display rectangle larger than this on either side is a mistake, not a picture we could allocate.
constexpr int kMaxRectSide = 16384;
constexpr double kMinSpeed = 0.25;
constexpr double kMaxSpeed = 1.0;

} // namespace

MediaDevice::MediaDevice(QObject* parent, std::unique_ptr<PlaybackClock> clock,
                         std::unique_ptr<PictureSink> sink)
    : QObject(parent), m_source(std::make_unique<FrameSource>()),
      m_sink(sink ? std::move(sink) : std::make_unique<WidgetSink>()) {
    m_schedule = new PlaySchedule(
        *m_source, [this] { return render(); }, clock ? std::move(clock) : std::make_unique<SystemClock>(),
        this);
    connect(m_schedule, &PlaySchedule::notified, this, &MediaDevice::notified);
    connect(m_schedule, &PlaySchedule::stateChanged, this, &MediaDevice::stateChanged);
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
    m_schedule->opened();
    m_rect = QRect(QPoint(0, 0), m_source->clipSize());
    m_renderPending = false;
    emit stateChanged();
}

bool MediaDevice::isOpen() const {
    return m_schedule->state() != PlaySchedule::State::Closed;
}

bool MediaDevice::isPlaying() const {
    return m_schedule->isPlaying();
}

bool MediaDevice::isPaused() const {
    return m_schedule->state() == PlaySchedule::State::Paused;
}

bool MediaDevice::atEnd() const {
    return m_schedule->state() == PlaySchedule::State::Ended;
}

int MediaDevice::streamOpens() const {
    return m_source->streamOpens();
}

const std::vector<double>& MediaDevice::strokeStarts() const {
    return m_source->strokeStarts();
}

double MediaDevice::position() const {
    return m_schedule->position();
}

double MediaDevice::speed() const {
    return m_schedule->speed();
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
    if (!isPlaying())
        orClose([this] { m_source->fitToPictureSize(); });
}

void MediaDevice::play() {
    requireOpen();
    m_schedule->stop(); // a pending play ends here (Aborted); this one goes on from the same position
    if (!atEnd()) {
        fitDecoderToDisplay();
        orClose([this] { m_source->catchUp(); });
        m_sink->show();
    }
    m_schedule->play();
}

void MediaDevice::seekToStart() {
    requireOpen();
    stop();
    m_catchUpTimer.stop();
    orClose([this] { m_source->rewind(); });
    m_schedule->opened();
    render();
}

void MediaDevice::stop() {
    m_schedule->stop();
}

void MediaDevice::pause() {
    m_schedule->pause();
}

void MediaDevice::resume() {
    orClose([this] { m_schedule->resume(); });
}

void MediaDevice::seek(double clipTime) {
    requireOpen();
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
    orClose([this, time] { m_schedule->movedTo(time); });
}

void MediaDevice::setSpeed(double speed) {
    if (!(speed >= kMinSpeed && speed <= kMaxSpeed))
        throw MediaError(ErrorCode::Unknown);
    m_schedule->setSpeed(speed);
}

void MediaDevice::nextStroke() {
    orClose([this] { m_schedule->playToNextStroke(); });
}

void MediaDevice::previousStroke() {
    if (!isPlaying() || m_source->strokeStarts().empty())
        return;
    m_schedule->pause();
    seek(m_schedule->previousStrokeStart());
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
    m_schedule->closed();
    m_catchUpTimer.stop();
    m_renderPending = false;
    m_sink->attach(nullptr, QRect());
    m_source->close();
    m_rect = QRect();
    emit stateChanged();
}

void MediaDevice::requireOpen() const {
    if (!isOpen())
        throw MediaError(ErrorCode::NotOpen);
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
