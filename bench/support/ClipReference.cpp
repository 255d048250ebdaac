#include "bench/support/ClipReference.h"

#include <stdexcept>

extern "C" {
#include <libavutil/frame.h>
#include <libavutil/pixfmt.h>
#include <libswscale/swscale.h>
}

#include <QImage>

#include "base/FFmpegOwners.h"
#include "bench/support/PictureHash.h"
#include "tests/support/DecodeClip.h"

namespace bench {

std::vector<ReferenceFrame> referenceFrames(const std::string& path, QSize size, QRect visible) {
    // The player's own decoding is not used on purpose: the reference must not share code with what it
    // checks.
    base::SwsContextUPtr scaler;
    QImage picture(size, QImage::Format_RGB32);
    std::vector<ReferenceFrame> frames;
    double origin = 0;
    testsupport::decodeEveryFrame(path, [&](const AVFrame& frame, double time) {
        const bool shrinking = size.width() < frame.width || size.height() < frame.height;
        scaler.reset(sws_getCachedContext(scaler.release(), frame.width, frame.height,
                                          static_cast<AVPixelFormat>(frame.format), size.width(),
                                          size.height(), AV_PIX_FMT_RGB32, shrinking ? SWS_AREA : SWS_BICUBIC,
                                          nullptr, nullptr, nullptr));
        if (!scaler)
            throw std::runtime_error("reference decoding: scaling failed");
        uint8_t* const destination[4] = {picture.bits(), nullptr, nullptr, nullptr};
        const int stride[4] = {static_cast<int>(picture.bytesPerLine()), 0, 0, 0};
        sws_scale(scaler.get(), frame.data, frame.linesize, 0, frame.height, destination, stride);
        if (frames.empty())
            origin = time;
        frames.push_back({time - origin, pictureHash(picture, visible)});
    });
    return frames;
}

} // namespace bench
