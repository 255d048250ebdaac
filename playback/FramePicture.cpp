#include "playback/FramePicture.h"

extern "C" {
#include <libavutil/pixfmt.h>
#include <libswscale/swscale.h>
}

namespace playback {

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
