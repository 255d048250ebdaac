#include "playback/MediaDevice.h"

#include <algorithm>
#include <cmath>
#include <utility>

extern "C" {
#include <libavutil/pixfmt.h>
#include <libswscale/swscale.h>
}

#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QPaintEvent>
#include <QPainter>
#include <QWidget>

#include "playback/ClipDecoder.h"
#include "playback/FFmpegHandles.h"

namespace playback {
namespace {

// The longest pause between two frames we believe; a longer one comes from a damaged timestamp.
constexpr double kMaxFrameGap = 5.0;
// Frames decoded in one timer step at most, so that catching up after a stall never freezes the window.
constexpr int kMaxDecodesPerStep = 8;
// A display rectangle larger than this on either side is a mistake, not a picture we could allocate.
constexpr int kMaxRectSide = 16384;

} // namespace

// The video window: a plain widget that paints the device's current picture at its top-left corner (the
// picture is already the widget's size, so painting is a copy).
// It takes no mouse input, so clicks on the picture reach the display window underneath.
class VideoWidget : public QWidget {
public:
    explicit VideoWidget(QWidget* parent) : QWidget(parent) {
        setAttribute(Qt::WA_OpaquePaintEvent);
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }

    // The picture, sized to the display rectangle; the device scales each frame into it.
    QImage& picture() { return m_picture; }

protected:
    void paintEvent(QPaintEvent* event) override {
        QPainter painter(this);
        painter.fillRect(event->rect(), Qt::black); // where there is no picture (yet)
        if (!m_picture.isNull())
            painter.drawImage(0, 0, m_picture);
    }

private:
    QImage m_picture;
};

// The decoded frames in flight: the one on screen and the one decoded ahead, with their clip times.
struct MediaDevice::Frames {
    AVFrameUPtr shown{ffmpeg().av_frame_alloc()};
    AVFrameUPtr next{ffmpeg().av_frame_alloc()};
    double shownTime = 0.0;
    double nextTime = 0.0;
    bool hasShown = false;
    bool hasNext = false;
    bool failed = false;
    SwsContextUPtr scaler;
};

MediaDevice::MediaDevice(QObject* parent) : QObject(parent) {
    m_timer.setSingleShot(true);
    m_timer.setTimerType(Qt::PreciseTimer);
    connect(&m_timer, &QTimer::timeout, this, &MediaDevice::step);
}

MediaDevice::~MediaDevice() {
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
    m_decoder = std::move(decoder);
    m_frames = std::move(frames);
    m_fileName = fileName;
    m_rect = QRect(0, 0, m_decoder->width(), m_decoder->height());
    resetPlaybackState();
    takeFirstFrame();
}

void MediaDevice::takeFirstFrame() {
    // A clip is playable only if at least its first frame decodes; it is then the picture at the start.
    if (!decodeNext()) {
        close();
        throw MediaError(ErrorCode::NotAClip);
    }
    std::swap(m_frames->shown, m_frames->next);
    m_frames->shownTime = m_frames->nextTime;
    m_frames->hasShown = true;
    m_frames->hasNext = false;
}

void MediaDevice::resetPlaybackState() {
    m_position = 0.0;
    m_playFrom = 0.0;
    m_origin = 0.0;
    m_lastTime = 0.0;
    m_endTime = 0.0;
    m_firstDecoded = false;
    m_atEnd = false;
    m_decodingEnded = false;
    m_lastGap = 0.0;
    const double period = m_decoder ? m_decoder->nominalFramePeriod() : -1.0;
    m_framePeriod = period > 0.0 ? std::clamp(period, 0.001, 1.0) : -1.0;
    const double declared = m_decoder ? m_decoder->declaredDuration() : -1.0;
    m_declaredEnd = declared > 0.0 ? declared : -1.0;
    if (m_frames) {
        m_frames->hasShown = false;
        m_frames->hasNext = false;
        m_frames->failed = false;
    }
}

QRect MediaDevice::where() const {
    requireOpen();
    return m_rect;
}

void MediaDevice::setDisplayWindow(QWidget* window) {
    requireOpen();
    delete m_video.data();
    m_displayWindow = window;
    if (window)
        showVideo();
}

void MediaDevice::put(const QRect& rect) {
    requireOpen();
    if (rect.width() <= 0 || rect.height() <= 0 || rect.width() > kMaxRectSide ||
        rect.height() > kMaxRectSide)
        throw MediaError(ErrorCode::Unknown);
    m_rect = rect;
    if (!m_video)
        return;
    if (m_video->parentWidget())
        m_video->setGeometry(rect);
    else
        m_video->resize(rect.size());
    if (!render())
        throw MediaError(ErrorCode::Unknown);
}

void MediaDevice::play() {
    requireOpen();
    if (m_playing) {
        // The pending play is superseded; playing goes on and the new play owns the next notification.
        postNotification(Notification::Superseded);
        return;
    }
    if (m_atEnd) {
        postNotification(Notification::Successful);
        return;
    }
    m_playing = true;
    m_playFrom = m_position;
    m_clock.start();
    showVideo();
    m_timer.start(0);
}

void MediaDevice::seekToStart() {
    requireOpen();
    stop();
    try {
        m_decoder->rewind();
    } catch (const MediaError&) {
        close(); // the decoder is gone with its streams; nothing of the clip is left to show
        throw;
    }
    resetPlaybackState();
    takeFirstFrame();
    render();
}

void MediaDevice::stop() {
    if (!m_playing)
        return;
    m_timer.stop();
    // Resume later where the picture is: never past the frame that was about to be shown.
    double position = clipClock();
    if (m_frames->hasNext)
        position = std::min(position, m_frames->nextTime);
    else if (m_decodingEnded)
        position = std::min(position, m_endTime);
    m_position = position;
    m_playing = false;
    postNotification(Notification::Aborted);
}

void MediaDevice::close() {
    if (!isOpen())
        return;
    stop();
    delete m_video.data();
    m_displayWindow = nullptr;
    m_frames.reset();
    m_decoder.reset();
    m_rect = QRect();
    m_fileName.clear();
    resetPlaybackState();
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
    if (!m_playing)
        return m_position;
    return m_playFrom + static_cast<double>(m_clock.nsecsElapsed()) / 1e9;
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
    switch (m_decoder->next(frames.next.get())) {
    case ClipDecoder::Result::Frame:
        frames.nextTime = normalizedTime(m_decoder->frameTime(frames.next.get()));
        frames.hasNext = true;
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
        if (!frames.hasNext || frames.nextTime > now)
            break;
        // Due: it replaces the picture. A frame whose successor is due as well is never drawn.
        std::swap(frames.shown, frames.next);
        frames.shownTime = frames.nextTime;
        frames.hasShown = true;
        frames.hasNext = false;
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
        m_timer.start(0);
        return;
    }
    if (!frames.hasNext && now >= m_endTime) {
        finishPlay(Notification::Successful);
        return;
    }
    // Measured again: decoding ahead took some of the time until the next frame is due.
    const double due = frames.hasNext ? frames.nextTime : m_endTime;
    m_timer.start(static_cast<int>(std::ceil(std::max(0.0, due - clipClock()) * 1000.0)));
}

void MediaDevice::finishPlay(Notification notification) {
    m_timer.stop();
    m_playing = false;
    m_position = notification == Notification::Successful ? m_endTime : m_frames->shownTime;
    // After a failure nothing more can be read: the position counts as the end, so a rewind comes first.
    m_atEnd = true;
    postNotification(notification);
}

void MediaDevice::showVideo() {
    if (!m_video) {
        m_video = new VideoWidget(m_displayWindow);
        if (m_displayWindow) {
            m_video->setGeometry(m_rect);
        } else {
            m_video->setWindowTitle(QFileInfo(m_fileName).fileName());
            m_video->resize(m_rect.size());
        }
        render();
    }
    m_video->show();
}

bool MediaDevice::render() {
    if (!m_video || !m_frames || !m_frames->hasShown)
        return true;
    const AVFrame* frame = m_frames->shown.get();
    // Scaled straight to the screen's pixels, so that a scaled desktop gets a sharp picture too.
    const qreal ratio = m_video->devicePixelRatioF();
    const QSize size = (QSizeF(m_rect.size()) * ratio).toSize();
    QImage& picture = m_video->picture();
    if (picture.size() != size || picture.devicePixelRatio() != ratio) {
        picture = QImage(size, QImage::Format_RGB32);
        if (picture.isNull())
            return false;
        picture.setDevicePixelRatio(ratio);
    }
    // Area averaging keeps thin strokes when shrinking; bicubic is the better choice when enlarging.
    const bool shrinking = size.width() < frame->width || size.height() < frame->height;
    m_frames->scaler.reset(ffmpeg().sws_getCachedContext(
        m_frames->scaler.release(), frame->width, frame->height, static_cast<AVPixelFormat>(frame->format),
        size.width(), size.height(), AV_PIX_FMT_RGB32, shrinking ? SWS_AREA : SWS_BICUBIC, nullptr, nullptr,
        nullptr));
    if (!m_frames->scaler)
        return false;
    uint8_t* const destination[4] = {picture.bits(), nullptr, nullptr, nullptr};
    const int destinationStride[4] = {static_cast<int>(picture.bytesPerLine()), 0, 0, 0};
    if (ffmpeg().sws_scale(m_frames->scaler.get(), frame->data, frame->linesize, 0, frame->height,
                           destination, destinationStride) <= 0)
        return false;
    m_video->update();
    return true;
}

} // namespace playback
