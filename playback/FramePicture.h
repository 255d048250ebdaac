#pragma once
// Turns a decoded frame into a picture that paints without another conversion: Format_RGB32 at the
// picture's size, scaled with an area filter when shrinking (it keeps thin strokes) and bicubic when
// enlarging; a frame already at the picture's size is only converted.

#include <memory>
#include <optional>

#include <QImage>

#include "playback/FFmpegHandles.h"
#include "playback/Picture.h"

namespace playback {

// A picture of size (device pixels) and device pixel ratio ratio, in Format_RGB32, with room for the
// converter (see convertFrame()); null when it cannot be allocated.
QImage newPicture(QSize size, qreal ratio);

// Pictures as newPicture() makes them, whose memory is used again once every copy of a picture is gone, so
// that converting a frame writes into memory that is already mapped rather than into fresh pages. The
// memory is a SharedMemory block, which the picture carries.
// Each picture carries its memory (Picture::memory). Pictures may outlive the pool and be released on any
// thread; take() is called from one thread at a time.
class PicturePool {
public:
    PicturePool();
    ~PicturePool();
    PicturePool(const PicturePool&) = delete;
    PicturePool& operator=(const PicturePool&) = delete;

    // A null picture when no memory can be had.
    Picture take(QSize size, qreal ratio);

    struct Shared; // the free buffers, shared with the pictures

private:
    std::shared_ptr<Shared> m_shared;
};

// The smallest rectangle outside which two Format_RGB32 pictures of one size have the same pixels (empty when
// they are the same); the whole of `after` when their sizes differ.
QRect changedRect(const QImage& before, const QImage& after);

// The rectangle outside which pictures converted from `before` and `after` at the frames' own size (see
// convertFrame()) have the same pixels, found from the decoded planes: a third of the memory the pictures
// take. A picture's pixel comes from its own luma sample and its 2 x 2 block's chroma; the box is widened by
// one chroma sample each way, so a converter that blends neighbouring chroma samples is covered too. Empty
// when the planes are the same; nullopt when the frames differ in size or are not 4:2:0 planar (then
// compare the pictures).
std::optional<QRect> changedRectOfFrames(const AVFrame& before, const AVFrame& after);

// Fills picture, made by newPicture(), from frame; scaler is the cached context, kept by the caller between
// calls. False when the scaler cannot be made or fails.
bool convertFrame(SwsContextUPtr& scaler, const AVFrame& frame, QImage& picture);

} // namespace playback
