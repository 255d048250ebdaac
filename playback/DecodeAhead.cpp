#include "playback/DecodeAhead.h"

#include <utility>

#include "playback/FramePicture.h"

namespace playback {

DecodeAhead::DecodeAhead(ClipDecoder& decoder, FrameConverter& converter)
    : m_decoder(decoder), m_converter(converter) {}

DecodeAhead::~DecodeAhead() {
    {
        const std::lock_guard lock(m_mutex);
        m_quit = true;
    }
    m_changed.notify_all();
    if (m_thread.joinable())
        m_thread.join();
}

void DecodeAhead::run(QSize pictureSize, qreal ratio) {
    {
        const std::lock_guard lock(m_mutex);
        m_pictureSize = pictureSize;
        m_ratio = ratio;
        if (m_running)
            return;
        m_running = true;
        m_filling = true;
    }
    if (!m_thread.joinable())
        m_thread = std::thread([this] { work(); });
    m_changed.notify_all();
}

void DecodeAhead::halt() {
    std::unique_lock lock(m_mutex);
    m_running = false;
    m_changed.wait(lock, [this] { return !m_busy; });
}

DecodeAhead::Result DecodeAhead::take() {
    std::unique_lock lock(m_mutex);
    // The thread may be decoding the very result we need: it arrives sooner than one decoded here.
    m_changed.wait(lock, [this] { return !m_queue.empty() || !m_busy; });
    if (!m_queue.empty()) {
        Result result = std::move(m_queue.front());
        m_queue.pop_front();
        if (m_queue.size() <= kRefillAt)
            m_filling = true;
        // Filling: the thread may be waiting for room (a waiter-less notify costs no system call).
        const bool wake = m_filling;
        lock.unlock();
        if (wake)
            m_changed.notify_all();
        return result;
    }
    m_busy = true;
    lock.unlock();
    // Decoded here only to be passed on in order; the caller converts what it shows.
    Result result = decodeOne(QSize(), 1.0);
    lock.lock();
    m_busy = false;
    m_ended = result.kind != ClipDecoder::Result::Frame;
    lock.unlock();
    m_changed.notify_all();
    return result;
}

void DecodeAhead::rewind(bool halfSize) {
    halt();
    {
        const std::lock_guard lock(m_mutex);
        m_queue.clear();
        m_ended = false;
    }
    m_decoder.rewind(halfSize);
}

int DecodeAhead::queued() const {
    const std::lock_guard lock(m_mutex);
    return static_cast<int>(m_queue.size());
}

void DecodeAhead::work() {
    std::unique_lock lock(m_mutex);
    for (;;) {
        m_changed.wait(lock, [this] {
            return m_quit || (m_running && m_filling && !m_busy && !m_ended && m_queue.size() < kDepth);
        });
        if (m_quit)
            return;
        m_busy = true;
        const QSize size = m_pictureSize;
        const qreal ratio = m_ratio;
        lock.unlock();
        Result result = decodeOne(size, ratio);
        lock.lock();
        m_busy = false;
        m_ended = result.kind != ClipDecoder::Result::Frame;
        m_queue.push_back(std::move(result));
        if (m_queue.size() >= kDepth)
            m_filling = false;
        m_changed.notify_all();
    }
}

DecodeAhead::Result DecodeAhead::decodeOne(QSize pictureSize, qreal ratio) {
    Result result;
    result.frame.reset(ffmpeg().av_frame_alloc());
    if (!result.frame)
        return result; // Failure: nothing can be decoded without memory
    result.kind = m_decoder.next(result.frame.get());
    if (result.kind != ClipDecoder::Result::Frame) {
        result.frame.reset();
        return result;
    }
    const AVFrame* frame = result.frame.get();
    result.rawTime = m_decoder.frameTime(frame);
    if (pictureSize.isEmpty())
        return result;

    Picture picture = m_converter.pictures.take(pictureSize, ratio);
    if (picture.isNull())
        return result; // the device converts it again when it shows it, and reports what fails then
    if (!convertFrame(m_converter.scaler, *frame, picture.image))
        return result;
    picture.serial = ++m_converter.conversions;
    if (!m_converter.last.isNull()) {
        picture.changedFrom = m_converter.last.serial;
        picture.changed = changedSinceLast(*frame, picture);
    } else {
        picture.changed = picture.image.rect();
    }
    m_converter.last = picture;
    keepAsLastFrame(*frame);
    result.picture = std::move(picture);
    // The picture is all that is shown of it: a frame kept waiting would hold one of the decoder's buffers,
    // so that its pool grows by one for every result queued.
    result.frame.reset();
    return result;
}

QRect DecodeAhead::changedSinceLast(const AVFrame& frame, const Picture& picture) const {
    // Converted without scaling, the decoded planes tell what changed for less than the pictures do.
    if (m_converter.lastFrame && picture.image.size() == QSize(frame.width, frame.height) &&
        m_converter.last.image.size() == picture.image.size())
        if (const std::optional<QRect> changed = changedRectOfFrames(*m_converter.lastFrame, frame))
            return *changed;
    return changedRect(m_converter.last.image, picture.image);
}

void DecodeAhead::keepAsLastFrame(const AVFrame& frame) {
    if (!m_converter.lastFrame)
        m_converter.lastFrame.reset(ffmpeg().av_frame_alloc());
    else
        ffmpeg().av_frame_unref(m_converter.lastFrame.get());
    if (m_converter.lastFrame && ffmpeg().av_frame_ref(m_converter.lastFrame.get(), &frame) < 0)
        m_converter.lastFrame.reset(); // compared as pictures next time
}

} // namespace playback
