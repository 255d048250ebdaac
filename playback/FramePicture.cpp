#include "playback/FramePicture.h"

#include <cstdlib>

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

} // namespace

QImage newPicture(QSize size, qreal ratio) {
    if (size.isEmpty())
        return {};
    const qsizetype stride =
        ((static_cast<qsizetype>(size.width()) + kRowSlackPixels) * 4 + kRowAlignment - 1) / kRowAlignment *
        kRowAlignment;
    void* data = std::aligned_alloc(kRowAlignment, static_cast<size_t>(stride) * size.height());
    if (!data)
        return {};
    QImage picture(
        static_cast<uchar*>(data), size.width(), size.height(), stride, QImage::Format_RGB32,
        [](void* bytes) { std::free(bytes); }, data);
    if (picture.isNull()) {
        std::free(data);
        return {};
    }
    picture.setDevicePixelRatio(ratio);
    return picture;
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
