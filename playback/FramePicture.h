#pragma once
// Turns a decoded frame into a picture that paints without another conversion: Format_RGB32 at the
// picture's size, scaled with an area filter when shrinking (it keeps thin strokes) and bicubic when
// enlarging; a frame already at the picture's size is only converted.

#include <memory>

#include <QImage>

#include "playback/FFmpegHandles.h"
#include "playback/SharedMemory.h"

namespace playback {

// A picture of size (device pixels) and device pixel ratio ratio, in Format_RGB32, with room for the
// converter (see convertFrame()); null when it cannot be allocated.
QImage newPicture(QSize size, qreal ratio);

// Pictures as newPicture() makes them, whose memory is used again once every copy of a picture is gone, so
// that converting a frame writes into memory that is already mapped rather than into fresh pages. The
// memory can be shared with the X server (SharedMemory), so a picture can go to the screen without a copy.
// Pictures may outlive the pool and be released on any thread; take() is called from one thread at a time.
class PicturePool {
public:
    PicturePool();
    ~PicturePool();
    PicturePool(const PicturePool&) = delete;
    PicturePool& operator=(const PicturePool&) = delete;

    QImage take(QSize size, qreal ratio);
    // The memory of the pool's picture whose bits are `bits` while any copy of that picture lives, or
    // nullptr. May be called from any thread.
    std::shared_ptr<const SharedMemory> memoryOf(const uchar* bits) const;

    struct Shared; // the free buffers, shared with the pictures

private:
    std::shared_ptr<Shared> m_shared;
};

// Fills picture, made by newPicture(), from frame; scaler is the cached context, kept by the caller between
// calls. False when the scaler cannot be made or fails.
bool convertFrame(SwsContextUPtr& scaler, const AVFrame& frame, QImage& picture);

} // namespace playback
