#include "playback/FramePicture.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <vector>

extern "C" {
#include <libavutil/pixfmt.h>
#include <libswscale/swscale.h>
}

namespace playback {
namespace {

// libswscale's converters that only change the pixel format write whole blocks of 16 pixels, so a row
// runs up to 15 pixels past the picture's width (into the next row, or past the end of the last one).
constexpr int kRowSlackPixels = 16;
constexpr qsizetype kRowAlignment = 64;

qsizetype strideFor(int width) {
    return ((static_cast<qsizetype>(width) + kRowSlackPixels) * 4 + kRowAlignment - 1) / kRowAlignment *
           kRowAlignment;
}

QImage pictureOn(void* data, QSize size, qreal ratio, QImageCleanupFunction release, void* releaseInfo) {
    QImage picture(static_cast<uchar*>(data), size.width(), size.height(), strideFor(size.width()),
                   QImage::Format_RGB32, release, releaseInfo);
    if (!picture.isNull())
        picture.setDevicePixelRatio(ratio);
    return picture;
}

} // namespace

QImage newPicture(QSize size, qreal ratio) {
    if (size.isEmpty())
        return {};
    void* data =
        std::aligned_alloc(kRowAlignment, static_cast<size_t>(strideFor(size.width())) * size.height());
    if (!data)
        return {};
    QImage picture = pictureOn(
        data, size, ratio, [](void* bytes) { std::free(bytes); }, data);
    if (picture.isNull())
        std::free(data);
    return picture;
}

// The free buffers, shared by the pool and every picture it made, so that a picture released after the pool
// is gone still finds them.
struct PicturePool::Shared {
    static constexpr std::size_t kMaxFree = 8;

    std::mutex mutex;
    std::size_t bytes = 0; // of every buffer in free
    std::vector<std::shared_ptr<SharedMemory>> free;

    void give(std::shared_ptr<SharedMemory> buffer) {
        const std::lock_guard lock(mutex);
        if (buffer->size() == bytes && free.size() < kMaxFree)
            free.push_back(std::move(buffer));
    }
    std::shared_ptr<SharedMemory> get(std::size_t size) {
        const std::lock_guard lock(mutex);
        if (size != bytes) {
            free.clear();
            bytes = size;
        } else if (!free.empty()) {
            std::shared_ptr<SharedMemory> buffer = std::move(free.back());
            free.pop_back();
            return buffer;
        }
        return SharedMemory::create(size);
    }
};

namespace {

// What a pooled picture needs to give its buffer back.
struct PooledBuffer {
    std::shared_ptr<PicturePool::Shared> shared;
    std::shared_ptr<SharedMemory> memory;
};

void releasePooled(void* info) {
    const std::unique_ptr<PooledBuffer> buffer(static_cast<PooledBuffer*>(info));
    buffer->shared->give(std::move(buffer->memory));
}

} // namespace

PicturePool::PicturePool() : m_shared(std::make_shared<Shared>()) {}

PicturePool::~PicturePool() = default;

Picture PicturePool::take(QSize size, qreal ratio) {
    if (size.isEmpty())
        return {};
    const std::size_t bytes = static_cast<std::size_t>(strideFor(size.width())) * size.height();
    std::shared_ptr<SharedMemory> memory = m_shared->get(bytes);
    if (!memory)
        return {};
    void* data = memory->data();
    std::shared_ptr<const SharedMemory> shared = memory;
    auto buffer = std::make_unique<PooledBuffer>(PooledBuffer{m_shared, std::move(memory)});
    QImage picture = pictureOn(data, size, ratio, releasePooled, buffer.get());
    if (picture.isNull()) {
        m_shared->give(std::move(buffer->memory));
        return {};
    }
    buffer.release(); // the picture gives it back
    return {std::move(picture), std::move(shared)};
}

QRect changedRect(const QImage& before, const QImage& after) {
    if (before.size() != after.size() || before.format() != after.format() || before.depth() != 32)
        return after.rect();
    const int width = after.width();
    const auto rowBytes = static_cast<std::size_t>(width) * 4;
    int top = 0;
    while (top < after.height() &&
           std::memcmp(before.constScanLine(top), after.constScanLine(top), rowBytes) == 0)
        ++top;
    if (top == after.height())
        return {};
    int bottom = after.height() - 1;
    while (std::memcmp(before.constScanLine(bottom), after.constScanLine(bottom), rowBytes) == 0)
        --bottom;
    // The rows in between are mostly the same outside the box found so far: one wide comparison of the
    // part left of it (and right of it) skips such a row, and only a row that differs there is scanned.
    int left = width;
    int right = -1;
    for (int y = top; y <= bottom; ++y) {
        const auto* a = reinterpret_cast<const quint32*>(before.constScanLine(y));
        const auto* b = reinterpret_cast<const quint32*>(after.constScanLine(y));
        if (left > 0 && std::memcmp(a, b, static_cast<std::size_t>(left) * 4) != 0) {
            int x = 0;
            while (a[x] == b[x])
                ++x;
            left = x;
        }
        const int tail = width - 1 - std::max(right, left - 1);
        if (tail > 0 &&
            std::memcmp(a + width - tail, b + width - tail, static_cast<std::size_t>(tail) * 4) != 0) {
            int x = width - 1;
            while (a[x] == b[x])
                --x;
            right = x;
        }
    }
    if (right < left)
        return {}; // rows that differ only in their padding
    return QRect(QPoint(left, top), QPoint(right, bottom));
}

bool convertFrame(SwsContextUPtr& scaler, const AVFrame& frame, QImage& picture) {
    const int width = picture.width();
    const int height = picture.height();
    const bool shrinking = width < frame.width || height < frame.height;
    scaler.reset(ffmpeg().sws_getCachedContext(
        scaler.release(), frame.width, frame.height, static_cast<AVPixelFormat>(frame.format), width, height,
        AV_PIX_FMT_RGB32, shrinking ? SWS_AREA : SWS_BICUBIC, nullptr, nullptr, nullptr));
    if (!scaler)
        return false;
    uint8_t* const destination[4] = {picture.bits(), nullptr, nullptr, nullptr};
    const int destinationStride[4] = {static_cast<int>(picture.bytesPerLine()), 0, 0, 0};
    return ffmpeg().sws_scale(scaler.get(), frame.data, frame.linesize, 0, frame.height, destination,
                              destinationStride) > 0;
}

} // namespace playback
