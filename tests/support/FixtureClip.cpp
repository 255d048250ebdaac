#include "tests/support/FixtureClip.h"

#include <algorithm>
#include <stdexcept>
#include <string>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/error.h>
#include <libavutil/frame.h>
#include <libavutil/mem.h>
}

#include <QFile>

#include "playback/FFmpegHandles.h"

namespace testsupport {
namespace {

using playback::AVCodecContextUPtr;
using playback::AVFrameUPtr;
using playback::AVOutputContextUPtr;
using playback::AVPacketUPtr;

// Luma of the three grey levels (BT.601 limited range, as the decoders expect).
constexpr uint8_t kLumaWhite = 235;
constexpr uint8_t kLumaGround = 57; // grey 48
constexpr uint8_t kLumaBlack = 16;
constexpr int kCounterBits = 8;

void check(int result, const char* what) {
    if (result < 0) {
        char text[AV_ERROR_MAX_STRING_SIZE] = {};
        av_strerror(result, text, sizeof text);
        throw std::runtime_error(std::string("fixture clip: ") + what + ": " + text);
    }
}

AVCodecID codecId(FixtureCodec codec) {
    switch (codec) {
    case FixtureCodec::Wmv1:
        return AV_CODEC_ID_WMV1;
    case FixtureCodec::Wmv2:
        return AV_CODEC_ID_WMV2;
    case FixtureCodec::MsMpeg4v3:
        return AV_CODEC_ID_MSMPEG4V3;
    }
    return AV_CODEC_ID_NONE;
}

void fillRect(AVFrame* frame, const QRect& rect, uint8_t luma) {
    const QRect area = rect.intersected(QRect(0, 0, frame->width, frame->height));
    for (int y = area.top(); y <= area.bottom(); ++y)
        std::fill_n(frame->data[0] + y * frame->linesize[0] + area.left(), area.width(), luma);
}

void drawFrame(AVFrame* frame, const FixtureClip& clip, int index) {
    const int counterTop = clip.height * 3 / 4;
    fillRect(frame, QRect(0, 0, clip.width, counterTop), kLumaGround);
    fillRect(frame, clip.barRect(index).intersected(QRect(0, 0, clip.width, counterTop)), kLumaWhite);
    const int blockWidth = clip.width / kCounterBits;
    for (int bit = 0; bit < kCounterBits; ++bit) {
        const bool set = (index >> (kCounterBits - 1 - bit)) & 1;
        fillRect(frame, QRect(bit * blockWidth, counterTop, blockWidth, clip.height - counterTop),
                 set ? kLumaWhite : kLumaBlack);
    }
    // Neutral chroma: the picture is grey everywhere.
    for (int plane = 1; plane <= 2; ++plane) {
        for (int y = 0; y < (clip.height + 1) / 2; ++y)
            std::fill_n(frame->data[plane] + y * frame->linesize[plane], (clip.width + 1) / 2, uint8_t{128});
    }
}

} // namespace

QRect FixtureClip::barRect(int frame) const {
    const int barWidth = std::max(4, width / std::max(frameCount, 1)) & ~1;
    const int left = frameCount > 1 ? (frame * (width - barWidth) / (frameCount - 1)) & ~1 : 0;
    return QRect(left, 0, barWidth, height * 3 / 4);
}

int FixtureClip::frameTimeMs(int frame) const {
    if (!frameTimesMs.empty())
        return frameTimesMs.at(static_cast<size_t>(frame));
    return frame * 1000 / fps;
}

int FixtureClip::frameAtMs(int ms) const {
    int frame = 0;
    while (frame + 1 < frameCount && frameTimeMs(frame + 1) <= ms)
        ++frame;
    return frame;
}

int FixtureClip::durationMs() const {
    return frameTimeMs(frameCount - 1) + 1000 / fps;
}

int FixtureClip::frameShownIn(const QImage& image, const QRect& rect) const {
    if (rect.isEmpty())
        return -1;
    auto greyAt = [&](double clipX, double clipY) {
        const QPoint point(rect.left() + static_cast<int>(clipX * rect.width() / width),
                           rect.top() + static_cast<int>(clipY * rect.height() / height));
        return image.valid(point) ? qGray(image.pixel(point)) : -1;
    };
    const int counterTop = height * 3 / 4;
    const double blockWidth = width / kCounterBits;
    int frame = 0;
    for (int bit = 0; bit < kCounterBits; ++bit) {
        const int grey = greyAt((bit + 0.5) * blockWidth, (counterTop + height) / 2.0);
        if (grey > 170)
            frame |= 1 << (kCounterBits - 1 - bit);
        else if (grey < 0 || grey > 60) // neither white nor black
            return -1;
    }
    if (frame >= frameCount)
        return -1;
    const QRectF bar = barRect(frame);
    const int barGrey = greyAt(bar.center().x(), bar.center().y());
    return barGrey > 170 ? frame : -1;
}

void writeFixtureClip(const QString& path, const FixtureClip& clip) {
    if (clip.width <= 0 || clip.height <= 0 || clip.width % 2 || clip.height % 2 || clip.frameCount <= 0 ||
        clip.fps <= 0 || (!clip.frameTimesMs.empty() && clip.frameTimesMs.size() != size_t(clip.frameCount)))
        throw std::invalid_argument("fixture clip: bad parameters");

    const AVCodec* encoder = avcodec_find_encoder(codecId(clip.codec));
    if (!encoder)
        throw std::runtime_error("fixture clip: no encoder");
    AVCodecContextUPtr codec(avcodec_alloc_context3(encoder));
    if (!codec)
        throw std::runtime_error("fixture clip: out of memory");
    codec->width = clip.width;
    codec->height = clip.height;
    codec->pix_fmt = AV_PIX_FMT_YUV420P;
    codec->time_base = AVRational{1, 1000}; // timestamps in ms, as ASF stores them
    codec->framerate = AVRational{clip.fps, 1};
    codec->gop_size = 12; // key frames now and then, so that a damaged copy recovers
    codec->max_b_frames = 0;
    codec->flags |= AV_CODEC_FLAG_QSCALE;
    codec->global_quality = FF_QP2LAMBDA * 8;

    AVFormatContext* rawMuxer = nullptr;
    check(avformat_alloc_output_context2(&rawMuxer, nullptr, "asf", nullptr), "muxer");
    AVOutputContextUPtr muxer(rawMuxer);
    if (muxer->oformat->flags & AVFMT_GLOBALHEADER)
        codec->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    check(avcodec_open2(codec.get(), encoder, nullptr), "encoder");

    AVStream* stream = avformat_new_stream(muxer.get(), nullptr);
    if (!stream)
        throw std::runtime_error("fixture clip: out of memory");
    stream->time_base = codec->time_base;
    check(avcodec_parameters_from_context(stream->codecpar, codec.get()), "stream parameters");
    // Markers are given to the ASF muxer as chapters, as FFmpeg's own command line does when it copies them.
    if (!clip.markersMs.empty()) {
        const size_t count = clip.markersMs.size();
        muxer->chapters = static_cast<AVChapter**>(av_calloc(count, sizeof(AVChapter*)));
        if (!muxer->chapters)
            throw std::runtime_error("fixture clip: out of memory");
        for (size_t i = 0; i < count; ++i) {
            auto* chapter = static_cast<AVChapter*>(av_mallocz(sizeof(AVChapter)));
            if (!chapter)
                throw std::runtime_error("fixture clip: out of memory");
            muxer->chapters[muxer->nb_chapters++] = chapter; // freed with the muxer from here on
            chapter->id = static_cast<int64_t>(i);
            chapter->time_base = AVRational{1, 1000};
            chapter->start = clip.markersMs[i];
            chapter->end = i + 1 < count ? clip.markersMs[i + 1] : clip.durationMs();
            check(av_dict_set(&chapter->metadata, "title", std::to_string(i + 1).c_str(), 0), "marker");
        }
    }
    check(avio_open(&muxer->pb, QFile::encodeName(path).constData(), AVIO_FLAG_WRITE), "open output");
    check(avformat_write_header(muxer.get(), nullptr), "header");

    AVFrameUPtr frame(av_frame_alloc());
    AVPacketUPtr packet(av_packet_alloc());
    if (!frame || !packet)
        throw std::runtime_error("fixture clip: out of memory");
    frame->format = codec->pix_fmt;
    frame->width = clip.width;
    frame->height = clip.height;
    check(av_frame_get_buffer(frame.get(), 0), "frame buffer");

    // No B-frames: packets come out in frame order, so the k-th packet belongs to frame k.
    int written = 0;
    auto writePackets = [&] {
        for (;;) {
            const int received = avcodec_receive_packet(codec.get(), packet.get());
            if (received == AVERROR(EAGAIN) || received == AVERROR_EOF)
                return;
            check(received, "encode");
            const int end = written + 1 < clip.frameCount ? clip.frameTimeMs(written + 1) : clip.durationMs();
            packet->duration = end - clip.frameTimeMs(written);
            packet->stream_index = stream->index;
            av_packet_rescale_ts(packet.get(), codec->time_base, stream->time_base);
            check(av_interleaved_write_frame(muxer.get(), packet.get()), "write");
            ++written;
        }
    };
    for (int i = 0; i < clip.frameCount; ++i) {
        check(av_frame_make_writable(frame.get()), "frame buffer");
        drawFrame(frame.get(), clip, i);
        frame->pts = clip.frameTimeMs(i);
        frame->quality = codec->global_quality;
        check(avcodec_send_frame(codec.get(), frame.get()), "encode");
        writePackets();
    }
    check(avcodec_send_frame(codec.get(), nullptr), "flush");
    writePackets();
    check(av_write_trailer(muxer.get()), "trailer");
}

} // namespace testsupport
