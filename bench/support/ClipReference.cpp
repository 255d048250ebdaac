#include "bench/support/ClipReference.h"

#include <functional>
#include <stdexcept>

#include <sys/resource.h>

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
namespace {

// Decodes every frame of the clip at path, scales it into picture, and hands it to onFrame with its time
// after the first frame. The player's own decoding is not used on purpose: the reference must not share code
// with what it checks.
// halfSizeFor as testsupport::decodeEveryFrame.
void decodeAndScale(const std::string& path, QSize size, QSize halfSizeFor,
                    const std::function<void(double time, const QImage& picture)>& onFrame) {
    // A spare row: libswscale's format-only converters write whole blocks of 16 pixels, past a row's end.
    QImage picture(size.width(), size.height() + 1, QImage::Format_RGB32);
    base::SwsContextUPtr scaler;
    bool first = true;
    double origin = 0;
    testsupport::decodeEveryFrame(
        path,
        [&](const AVFrame& frame, double time) {
            const bool shrinking = size.width() < frame.width || size.height() < frame.height;
            scaler.reset(sws_getCachedContext(scaler.release(), frame.width, frame.height,
                                              static_cast<AVPixelFormat>(frame.format), size.width(),
                                              size.height(), AV_PIX_FMT_RGB32,
                                              shrinking ? SWS_AREA : SWS_BICUBIC, nullptr, nullptr, nullptr));
            if (!scaler)
                throw std::runtime_error("reference decoding: scaling failed");
            uint8_t* const destination[4] = {picture.bits(), nullptr, nullptr, nullptr};
            const int stride[4] = {static_cast<int>(picture.bytesPerLine()), 0, 0, 0};
            sws_scale(scaler.get(), frame.data, frame.linesize, 0, frame.height, destination, stride);
            if (first)
                origin = time;
            first = false;
            onFrame(time - origin, picture);
        },
        halfSizeFor);
}

double cpuSeconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    const auto seconds = [](const timeval& time) {
        return static_cast<double>(time.tv_sec) + static_cast<double>(time.tv_usec) / 1e6;
    };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

} // namespace

std::vector<ReferenceFrame> referenceFrames(const std::string& path, QSize size, QRect visible) {
    std::vector<ReferenceFrame> frames;
    decodeAndScale(path, size, size, [&](double time, const QImage& scaled) {
        frames.push_back({time, pictureHash(scaled, visible)});
    });
    return frames;
}

double decodeAndScaleCpuSeconds(const std::string& path, QSize size) {
    const double before = cpuSeconds();
    // The work the player has to do: at half size where it decodes so for this display, then converted.
    decodeAndScale(path, size, size, [](double, const QImage&) {});
    return cpuSeconds() - before;
}

} // namespace bench
