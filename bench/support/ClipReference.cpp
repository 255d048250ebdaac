#include "bench/support/ClipReference.h"

#include <memory>
#include <stdexcept>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/frame.h>
#include <libavutil/pixfmt.h>
#include <libswscale/swscale.h>
}

#include <QImage>

#include "bench/support/PictureHash.h"

namespace bench {
namespace {

// Owners of the FFmpeg objects used here. The player's own handles are not used on purpose: the reference
// must not share code with what it checks.
struct FormatCloser {
    void operator()(AVFormatContext* context) const { avformat_close_input(&context); }
};
struct CodecFreer {
    void operator()(AVCodecContext* context) const { avcodec_free_context(&context); }
};
struct PacketFreer {
    void operator()(AVPacket* packet) const { av_packet_free(&packet); }
};
struct FrameFreer {
    void operator()(AVFrame* frame) const { av_frame_free(&frame); }
};
struct ScalerFreer {
    void operator()(SwsContext* scaler) const { sws_freeContext(scaler); }
};

void check(int result, const char* what) {
    if (result < 0)
        throw std::runtime_error(std::string("reference decoding: ") + what + " failed");
}

} // namespace

std::vector<ReferenceFrame> referenceFrames(const std::string& path, QSize size, QRect visible) {
    AVFormatContext* opened = nullptr;
    check(avformat_open_input(&opened, path.c_str(), nullptr, nullptr), "opening the clip");
    std::unique_ptr<AVFormatContext, FormatCloser> format(opened);
    check(avformat_find_stream_info(format.get(), nullptr), "reading the stream");
    const int stream = av_find_best_stream(format.get(), AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
    check(stream, "finding the video");
    const AVStream* video = format->streams[stream];
    const AVCodec* codec = avcodec_find_decoder(video->codecpar->codec_id);
    if (!codec)
        throw std::runtime_error("reference decoding: no decoder");
    std::unique_ptr<AVCodecContext, CodecFreer> decoder(avcodec_alloc_context3(codec));
    check(decoder ? 0 : -1, "allocating the decoder");
    check(avcodec_parameters_to_context(decoder.get(), video->codecpar), "setting up the decoder");
    decoder->thread_count = 1;
    // As the player does: a display at most half the clip's size both ways gets frames decoded at half size
    // when the codec can.
    if (codec->max_lowres >= 1 && size.width() * 2 <= video->codecpar->width &&
        size.height() * 2 <= video->codecpar->height)
        decoder->lowres = 1;
    check(avcodec_open2(decoder.get(), codec, nullptr), "opening the decoder");

    std::unique_ptr<AVPacket, PacketFreer> packet(av_packet_alloc());
    std::unique_ptr<AVFrame, FrameFreer> frame(av_frame_alloc());
    check(packet && frame ? 0 : -1, "allocating frames");
    std::unique_ptr<SwsContext, ScalerFreer> scaler;
    // A spare row: libswscale's format-only converters write whole blocks of 16 pixels, past a row's end.
    QImage picture(size.width(), size.height() + 1, QImage::Format_RGB32);
    std::vector<ReferenceFrame> frames;
    double origin = 0;

    const auto drain = [&] {
        while (avcodec_receive_frame(decoder.get(), frame.get()) == 0) {
            const bool shrinking = size.width() < frame->width || size.height() < frame->height;
            scaler.reset(sws_getCachedContext(scaler.release(), frame->width, frame->height,
                                              static_cast<AVPixelFormat>(frame->format), size.width(),
                                              size.height(), AV_PIX_FMT_RGB32,
                                              shrinking ? SWS_AREA : SWS_BICUBIC, nullptr, nullptr, nullptr));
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
