#include "bench/support/ClipReference.h"

#include <stdexcept>

extern "C" {
#include <libavutil/pixfmt.h>
}

#include "playback/FFmpegHandles.h"

namespace bench {
namespace {

using playback::AVCodecContextUPtr;
using playback::AVFormatContextUPtr;
using playback::AVFrameUPtr;
using playback::AVPacketUPtr;
using playback::SwsContextUPtr;

void check(int result, const char* what) {
    if (result < 0)
        throw std::runtime_error(std::string("reference decoding: ") + what + " failed");
}

} // namespace

std::uint64_t pictureHash(const QImage& image, QRect rect) {
    const QImage pixels = image.depth() == 32 ? image : image.convertToFormat(QImage::Format_RGB32);
    rect &= pixels.rect();
    std::uint64_t hash = 14695981039346656037ULL; // FNV-1a
    for (int y = rect.top(); y <= rect.bottom(); ++y) {
        const auto* line = reinterpret_cast<const std::uint32_t*>(pixels.constScanLine(y));
        for (int x = rect.left(); x <= rect.right(); ++x)
            hash = (hash ^ (line[x] & 0x00ffffffU)) * 1099511628211ULL;
    }
    return hash;
}

std::vector<ReferenceFrame> referenceFrames(const std::string& path, QSize size, QRect visible) {
    AVFormatContext* opened = nullptr;
    check(avformat_open_input(&opened, path.c_str(), nullptr, nullptr), "opening the clip");
    AVFormatContextUPtr format(opened);
    check(avformat_find_stream_info(format.get(), nullptr), "reading the stream");
    const int stream = av_find_best_stream(format.get(), AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
    check(stream, "finding the video");
    const AVStream* video = format->streams[stream];
    const AVCodec* codec = avcodec_find_decoder(video->codecpar->codec_id);
    if (!codec)
        throw std::runtime_error("reference decoding: no decoder");
    AVCodecContextUPtr decoder(avcodec_alloc_context3(codec));
    check(decoder ? 0 : -1, "allocating the decoder");
    check(avcodec_parameters_to_context(decoder.get(), video->codecpar), "setting up the decoder");
    decoder->thread_count = 1;
    check(avcodec_open2(decoder.get(), codec, nullptr), "opening the decoder");

    AVPacketUPtr packet(av_packet_alloc());
    AVFrameUPtr frame(av_frame_alloc());
    check(packet && frame ? 0 : -1, "allocating frames");
    SwsContextUPtr scaler;
    QImage picture(size, QImage::Format_RGB32);
    std::vector<ReferenceFrame> frames;
    double origin = 0;

    const auto drain = [&] {
        while (avcodec_receive_frame(decoder.get(), frame.get()) == 0) {
            const bool shrinking = size.width() < frame->width || size.height() < frame->height;
            scaler.reset(sws_getCachedContext(scaler.release(), frame->width, frame->height,
                                              static_cast<AVPixelFormat>(frame->format), size.width(),
                                              size.height(), AV_PIX_FMT_RGB32, shrinking ? SWS_AREA : SWS_BICUBIC,
                                              nullptr, nullptr, nullptr));
            check(scaler ? 0 : -1, "scaling");
            uint8_t* const destination[4] = {picture.bits(), nullptr, nullptr, nullptr};
            const int stride[4] = {static_cast<int>(picture.bytesPerLine()), 0, 0, 0};
            sws_scale(scaler.get(), frame->data, frame->linesize, 0, frame->height, destination, stride);
            const double time = static_cast<double>(frame->best_effort_timestamp) * av_q2d(video->time_base);
            if (frames.empty())
                origin = time;
            frames.push_back({time - origin, pictureHash(picture, visible)});
            av_frame_unref(frame.get());
        }
    };
    while (av_read_frame(format.get(), packet.get()) >= 0) {
        if (packet->stream_index == stream && avcodec_send_packet(decoder.get(), packet.get()) >= 0)
            drain();
        av_packet_unref(packet.get());
    }
    avcodec_send_packet(decoder.get(), nullptr);
    drain();
    return frames;
}

} // namespace bench
