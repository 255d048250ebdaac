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

namespace {

// The smallest box outside which two planes of width x height samples are the same (empty when they are).
template <typename Sample>
QRect changedBox(const uchar* before, qsizetype beforeStride, const uchar* after, qsizetype afterStride,
                 int width, int height) {
    const auto rowOf = [](const uchar* plane, qsizetype stride, int y) {
        return reinterpret_cast<const Sample*>(plane + stride * y);
    };
    const auto rowBytes = static_cast<std::size_t>(width) * sizeof(Sample);
    const auto sameRow = [&](int y) {
        return std::memcmp(rowOf(before, beforeStride, y), rowOf(after, afterStride, y), rowBytes) == 0;
    };
    int top = 0;
    while (top < height && sameRow(top))
        ++top;
    if (top == height)
        return {};
    int bottom = height - 1;
    while (sameRow(bottom))
        --bottom;
    // The rows in between are mostly the same outside the box found so far: one wide comparison of the
    // part left of it (and right of it) skips such a row, and only a row that differs there is scanned.
    int left = width;
    int right = -1;
    for (int y = top; y <= bottom; ++y) {
        const Sample* a = rowOf(before, beforeStride, y);
        const Sample* b = rowOf(after, afterStride, y);
        if (left > 0 && std::memcmp(a, b, static_cast<std::size_t>(left) * sizeof(Sample)) != 0) {
            int x = 0;
            while (a[x] == b[x])
                ++x;
            left = x;
        }
        const int tail = width - 1 - std::max(right, left - 1);
        if (tail > 0 && std::memcmp(a + width - tail, b + width - tail,
                                    static_cast<std::size_t>(tail) * sizeof(Sample)) != 0) {
            int x = width - 1;
            while (a[x] == b[x])
                --x;
            right = x;
        }
    }
    return QRect(QPoint(left, top), QPoint(right, bottom));
}

QRect changedBoxOfPlane(const AVFrame& before, const AVFrame& after, int plane, int width, int height) {
    return changedBox<std::uint8_t>(before.data[plane], before.linesize[plane], after.data[plane],
                                    after.linesize[plane], width, height);
}

} // namespace

QRect changedRect(const QImage& before, const QImage& after) {
    if (before.size() != after.size() || before.format() != after.format() || before.depth() != 32)
        return after.rect();
    return changedBox<quint32>(before.constBits(), before.bytesPerLine(), after.constBits(),
                               after.bytesPerLine(), after.width(), after.height());
}

std::optional<QRect> changedRectOfFrames(const AVFrame& before, const AVFrame& after) {
    const bool planar420 = after.format == AV_PIX_FMT_YUV420P || after.format == AV_PIX_FMT_YUVJ420P;
    if (!planar420 || before.format != after.format || before.width != after.width ||
        before.height != after.height || after.width <= 0 || after.height <= 0)
        return std::nullopt;
    QRect changed = changedBoxOfPlane(before, after, 0, after.width, after.height);
    const int chromaWidth = (after.width + 1) / 2;
    const int chromaHeight = (after.height + 1) / 2;
    for (const int plane : {1, 2}) {
        const QRect chroma = changedBoxOfPlane(before, after, plane, chromaWidth, chromaHeight);
        if (!chroma.isEmpty()) {
            const QRect widened = chroma.adjusted(-1, -1, 1, 1);
            changed |= QRect(widened.x() * 2, widened.y() * 2, widened.width() * 2, widened.height() * 2);
        }
    }
    return changed & QRect(0, 0, after.width, after.height);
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
