/*
 * Decodes the video of a clip from start to end and hands each frame to a callback. The file is
 * opened, its best video stream chosen and a decoder set up; then packets are read one by one, and
 * after each the decoder is emptied of the frames it has ready. A final flush brings out the
 * frames still held back. One packet and one frame are reused throughout, and FFmpeg's error codes
 * become exceptions through check().
 */
#include "tests/support/DecodeClip.h"

#include <stdexcept>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/error.h>
}

#include "base/FFmpegOwners.h"

namespace testsupport {
namespace {

// Only negative results are errors, so calls that return an index or a count can be checked as
// well.
void check(int result, const std::string& path, const char* what) {
    if (result < 0) {
        char text[AV_ERROR_MAX_STRING_SIZE] = {};
        av_strerror(result, text, sizeof text);
        throw std::runtime_error("decoding " + path + ": " + what + " failed (" + text + ")");
    }
}

} // namespace

void decodeEveryFrame(const std::string& path,
                      const std::function<void(const AVFrame& frame, double seconds)>& onFrame,
                      QSize halfSizeFor) {
    AVFormatContext* opened = nullptr;
    // A failed open leaves the pointer null, so there is nothing to release if this throws before
    // the owner below takes over.
    check(avformat_open_input(&opened, path.c_str(), nullptr, nullptr), path, "opening the clip");
    const base::AVFormatContextUPtr format(opened);
    check(avformat_find_stream_info(format.get(), nullptr), path, "reading the streams");
    const int stream = av_find_best_stream(format.get(), AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
    check(stream, path, "finding the video");
    const AVStream* video = format->streams[stream];
    const AVCodec* codec = avcodec_find_decoder(video->codecpar->codec_id);
    if (!codec)
        throw std::runtime_error("decoding " + path + ": no decoder for its video");
    const base::AVCodecContextUPtr decoder(avcodec_alloc_context3(codec));
    const base::AVPacketUPtr packet(av_packet_alloc());
    const base::AVFrameUPtr frame(av_frame_alloc());
    if (!decoder || !packet || !frame)
        throw std::bad_alloc();
    check(avcodec_parameters_to_context(decoder.get(), video->codecpar), path, "setting up the decoder");
    // The thread count and lowres must be set before avcodec_open2. For a clip of 640 x 480, a
    // display of 320 x 240 qualifies for half size; one of 321 x 240 does not, as 642 exceeds 640.
    decoder->thread_count = 1;
    // As the player does: a display at most half the clip's size both ways gets frames decoded at half size
    // when the codec can.
    if (!halfSizeFor.isEmpty() && codec->max_lowres >= 1 &&
        halfSizeFor.width() * 2 <= video->codecpar->width &&
        halfSizeFor.height() * 2 <= video->codecpar->height)
        decoder->lowres = 1;
    check(avcodec_open2(decoder.get(), codec, nullptr), path, "opening the decoder");

    // EAGAIN: the decoder wants the next packet; EOF: it has given out everything after the flush.
    const auto receive = [&] {
        // One packet may yield no frame or several, so this asks until the decoder has no more to
        // give.
        for (;;) {
            const int received = avcodec_receive_frame(decoder.get(), frame.get());
            if (received == AVERROR(EAGAIN) || received == AVERROR_EOF)
                return;
            check(received, path, "decoding a frame");
            onFrame(*frame, static_cast<double>(frame->best_effort_timestamp) * av_q2d(video->time_base));
            av_frame_unref(frame.get());
        }
    };
    for (int read; (read = av_read_frame(format.get(), packet.get())) != AVERROR_EOF;) {
        check(read, path, "reading a packet");
        // Packets of other streams, such as sound, count as sent without reaching the decoder.
        const int sent =
            packet->stream_index == stream ? avcodec_send_packet(decoder.get(), packet.get()) : 0;
        // Released before the result is checked, so the packet is empty for the next read whether
        // or not sending worked.
        av_packet_unref(packet.get());
        check(sent, path, "decoding a packet");
        receive();
    }
    // A null packet marks the end of the input. Without it, frames the decoder keeps back for
    // reordering would never reach the callback.
    check(avcodec_send_packet(decoder.get(), nullptr), path, "flushing the decoder");
    receive();
}

} // namespace testsupport
