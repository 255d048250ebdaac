#include "playback/FrameSource.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

#include <QFile>

#include "playback/FFmpegHandles.h"
#include "playback/FramePicture.h"
#include "playback/MediaError.h"

namespace playback {
namespace {

// The longest pause between two frames we believe; a longer one comes from a damaged timestamp.
constexpr double kMaxFrameGap = 5.0;
// Frames decoded in one turn of catching up at most, so that the window never freezes meanwhile.
constexpr int kMaxDecodesPerTurn = 8;
// Clip times closer than this are the same moment: ASF stamps frames in milliseconds, markers in 100 ns.
constexpr double kSameTime = 0.001;

// A picture made at another size, scaled to size (device pixels) and ratio.
Picture resizedPicture(const QImage& from, QSize size, qreal ratio) {
    QImage picture = from.scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
                         .convertToFormat(QImage::Format_RGB32);
    picture.setDevicePixelRatio(ratio);
    return picture;
}

} // namespace

// The decoding thread's converter and the UI thread's scaler.
struct FrameSource::Converters {
    FrameConverter ahead;
    SwsContextUPtr shown;
};

// The shown frame and the next one, and their pictures when they have been made.
struct FrameSource::Frames {
    AVFrameUPtr shown{ffmpeg().av_frame_alloc()};
    AVFrameUPtr next{ffmpeg().av_frame_alloc()};
    Picture shownPicture;
    Picture nextPicture;
};

FrameSource::FrameSource() : m_converters(std::make_unique<Converters>()) {}

FrameSource::~FrameSource() {
    close();
}

void FrameSource::open(const QString& fileName, base::UniqueFd file) {
    close();
    // The window shows every clip at half its size, set only after the open: the first frame is decoded
    // at half size where the codec can, so that a press reads the clip's header once. A display that
    // wants more goes back to the start for it (fitToPictureSize()).
    constexpr bool halfSize = true;
    auto decoder = file ? std::make_unique<ClipDecoder>(std::move(file), halfSize)
                        : std::make_unique<ClipDecoder>(QFile::encodeName(fileName).toStdString(), halfSize);
    auto frames = std::make_unique<Frames>();
    if (!frames->shown || !frames->next)
        throw MediaError(ErrorCode::Unknown);
    m_ahead = std::make_unique<DecodeAhead>(*decoder, m_converters->ahead);
    m_decoder = std::move(decoder);
    m_frames = std::move(frames);
    m_streamOpens = 1;
    resetDecoding();
    try {
        takeFirstFrame();
    } catch (const MediaError&) {
        close();
        throw;
    }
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
    m_strokePictures.assign(m_strokeStarts.size(), PackedPicture());
    m_unpacked = Picture();
    m_unpackedStroke = -1;
}

void FrameSource::close() {
    m_ahead.reset(); // ends its thread
    m_frames.reset();
    m_decoder.reset();
    m_strokeStarts.clear();
    m_strokePictures.clear();
    m_unpacked = Picture();
    m_unpackedStroke = -1;
    m_streamOpens = 0;
    resetDecoding();
}

QSize FrameSource::clipSize() const {
    return m_decoder ? QSize(m_decoder->width(), m_decoder->height()) : QSize();
}

void FrameSource::setPictureSize(QSize size, qreal ratio) {
    m_pictureSize = size;
    m_ratio = ratio;
}

bool FrameSource::wantsHalfSize() const {
    return m_decoder->canDecodeHalfSize() && !m_pictureSize.isEmpty() &&
           m_pictureSize.width() * 2 <= m_decoder->width() &&
           m_pictureSize.height() * 2 <= m_decoder->height();
}

bool FrameSource::fitToPictureSize() {
    if (!m_decoder || m_pictureSize.isEmpty())
        return false;
    // Only the first frame has been decoded: going back to the start costs no more than that frame.
    const bool atStart = m_framesDecoded == 1 && !isBehind();
    if (!atStart || m_decoder->decodesHalfSize() == wantsHalfSize())
        return false;
    rewind();
    return true;
}

void FrameSource::resetDecoding() {
    m_origin = 0.0;
    m_lastTime = 0.0;
    m_endTime = 0.0;
    m_lastGap = 0.0;
    m_firstDecoded = false;
    m_framesDecoded = 0;
    m_decodingEnded = false;
    m_failed = false;
    m_hasShown = false;
    m_hasNext = false;
    m_shownTime = 0.0;
    m_nextTime = 0.0;
    m_behind = false;
    m_lagging = false;
    const double period = m_decoder ? m_decoder->nominalFramePeriod() : -1.0;
    m_framePeriod = period > 0.0 ? std::clamp(period, 0.001, 1.0) : -1.0;
    const double declared = m_decoder ? m_decoder->declaredDuration() : -1.0;
    m_declaredEnd = declared > 0.0 ? declared : -1.0;
    if (m_frames) {
        m_frames->shownPicture = Picture();
        m_frames->nextPicture = Picture();
    }
}

void FrameSource::takeFirstFrame() {
    // A clip is playable only if at least its first frame decodes; it is then the picture at the start.
    if (!decodeNext())
        throw MediaError(ErrorCode::NotAClip);
    advance();
}

void FrameSource::rewind() {
    m_ahead->rewind(wantsHalfSize());
    ++m_streamOpens;
    resetDecoding();
    takeFirstFrame();
}

double FrameSource::normalizedTime(double rawSeconds) {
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

bool FrameSource::decodeNext() {
    m_hasNext = false;
    DecodeAhead::Result result = m_ahead->take();
    switch (result.kind) {
    case ClipDecoder::Result::Frame:
        m_frames->next = std::move(result.frame);
        m_frames->nextPicture = std::move(result.picture);
        m_nextTime = normalizedTime(result.rawTime);
        m_hasNext = true;
        ++m_framesDecoded;
        return true;
    case ClipDecoder::Result::End:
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
    case ClipDecoder::Result::Failure:
        m_decodingEnded = true;
        m_failed = true;
        m_endTime = m_lastTime;
        return false;
    }
    return false;
}

void FrameSource::advance() {
    keepStrokePictures(m_nextTime);
    std::swap(m_frames->shown, m_frames->next);
    m_frames->shownPicture = std::move(m_frames->nextPicture);
    m_frames->nextPicture = Picture();
    m_shownTime = m_nextTime;
    m_hasShown = true;
    m_hasNext = false;
}

void FrameSource::reachedEnd() {
    keepStrokePictures(std::numeric_limits<double>::infinity());
}

void FrameSource::decodeTo(double clipTime) {
    if (m_behind || (m_hasShown && m_shownTime > clipTime + kSameTime))
        rewind();
    m_behind = false;
    m_lagging = false;
    for (;;) {
        if (!m_hasNext && !m_decodingEnded)
            decodeNext();
        if (!m_hasNext) {
            reachedEnd();
            return;
        }
        if (m_nextTime > clipTime + kSameTime)
            return;
        advance();
    }
}

void FrameSource::showedKeptPicture(double clipTime) {
    m_catchUpTo = clipTime;
    m_behind = true;
    m_lagging = false;
}

void FrameSource::catchUp() {
    if (isBehind())
        decodeTo(m_catchUpTo);
}

bool FrameSource::catchUpSome() {
    if (!m_decoder || !isBehind())
        return false;
    if (m_behind) {
        rewind();
        m_lagging = true;
    }
    for (int decoded = 0; decoded < kMaxDecodesPerTurn; ++decoded) {
        if (!m_hasNext && !m_decodingEnded)
            decodeNext();
        if (!m_hasNext) {
            reachedEnd();
            m_lagging = false;
            return false;
        }
        if (m_nextTime > m_catchUpTo + kSameTime) {
            m_lagging = false;
            return false;
        }
        advance();
    }
    return true;
}

int FrameSource::strokeAt(double clipTime) const {
    for (size_t i = 0; i < m_strokeStarts.size(); ++i) {
        if (std::abs(m_strokeStarts[i] - clipTime) < kSameTime)
            return static_cast<int>(i);
    }
    return -1;
}

const Picture* FrameSource::keptPicture(int stroke) const {
    if (stroke < 0 || static_cast<size_t>(stroke) >= m_strokePictures.size())
        return nullptr;
    const PackedPicture& kept = m_strokePictures[static_cast<size_t>(stroke)];
    if (!fits(kept))
        return nullptr;
    if (m_unpackedStroke != stroke || !fits(m_unpacked)) {
        m_unpacked = kept.unpack();
        m_unpackedStroke = m_unpacked.isNull() ? -1 : stroke;
    }
    return m_unpacked.isNull() ? nullptr : &m_unpacked;
}

bool FrameSource::fits(const Picture& picture) const {
    return !picture.isNull() && picture.image.size() == m_pictureSize &&
           picture.image.devicePixelRatio() == m_ratio;
}

bool FrameSource::fits(const PackedPicture& picture) const {
    return !picture.isNull() && picture.size() == m_pictureSize && picture.devicePixelRatio() == m_ratio;
}

void FrameSource::keepStrokePictures(double nextFrameTime) {
    if (m_pictureSize.isEmpty() || !m_hasShown)
        return;
    for (size_t i = 0; i < m_strokeStarts.size(); ++i) {
        const double start = m_strokeStarts[i];
        // The shown frame is the picture at this start when the next frame comes after it.
        if (start + kSameTime < m_shownTime || start + kSameTime >= nextFrameTime)
            continue;
        PackedPicture& kept = m_strokePictures[i];
        if (!fits(kept)) {
            kept = PackedPicture(shownPicture());
            if (m_unpackedStroke == static_cast<int>(i))
                m_unpackedStroke = -1;
        }
    }
}

Picture FrameSource::shownPicture() {
    if (!m_frames || !m_hasShown || m_pictureSize.isEmpty())
        return {};
    Picture& picture = m_frames->shownPicture;
    if (fits(picture))
        return picture; // made ahead, or already for this frame
    // Rare (a play's first frame, a step, a new size): a picture of its own, so that no pool keeps spare
    // buffers for it.
    if (!m_frames->shown) {
        // Made ahead at a size the display no longer has, and its frame let go: the few frames queued
        // before the new size are scaled from their pictures.
        if (!picture.isNull())
            picture = resizedPicture(picture.image, m_pictureSize, m_ratio);
        return picture;
    }
    picture = newPicture(m_pictureSize, m_ratio);
    if (picture.isNull() || !convertFrame(m_converters->shown, *m_frames->shown, picture.image))
        picture = Picture();
    return picture;
}

void FrameSource::runAhead() {
    if (m_ahead)
        m_ahead->run(m_pictureSize, m_ratio);
}

void FrameSource::halt() {
    if (m_ahead)
        m_ahead->halt();
}

} // namespace playback
