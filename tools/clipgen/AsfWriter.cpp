/*
 * Encodes a sequence of QImages into an ASF file with libavformat, libavcodec and libswscale. The
 * constructor sets everything up in a fixed order: container, encoder, stream, chapters, file and
 * header, then the frame, packet and colour converter that later calls reuse. Each addFrame
 * converts one picture, sends it to the encoder and lets drain write the packets that are ready;
 * finish flushes the encoder and writes the trailer. FFmpeg error codes become exceptions naming
 * the clip.
 */
#include "tools/clipgen/AsfWriter.h"

#include <cmath>
#include <stdexcept>
#include <string>

extern "C" {
#include <libavformat/avformat.h>
#include <libavutil/opt.h>
#include <libswscale/swscale.h>
}

namespace clipgen {

namespace {

std::string avError(int code) {
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(code, text, sizeof text);
    return text;
}

void check(int code, const std::filesystem::path& file, const char* what) {
    if (code < 0)
        throw std::runtime_error("Cannot write clip " + file.string() + ": " + what + " failed (" +
                                 avError(code) + ").");
}

} // namespace

AsfWriter::AsfWriter(const std::filesystem::path& file, const Settings& settings) : m_file(file) {
    AVFormatContext* format = nullptr;
    check(avformat_alloc_output_context2(&format, nullptr, "asf", file.c_str()), file,
          "creating the container");
    // Handed to its owner at once, so the context is released if a later step of the constructor
    // throws.
    m_format.reset(format);
    // No version strings or dates in the output: the same frames give the same bytes.
    m_format->flags |= AVFMT_FLAG_BITEXACT;
    check(av_opt_set_int(m_format->priv_data, "packet_size", settings.packetSize, 0), file,
          "setting the packet size");

    const AVCodec* codec = avcodec_find_encoder(settings.codec);
    if (!codec)
        throw std::runtime_error("Cannot write clip " + file.string() + ": this FFmpeg has no " +
                                 avcodec_get_name(settings.codec) + " encoder.");
    m_codec.reset(avcodec_alloc_context3(codec));
    if (!m_codec)
        throw std::bad_alloc();
    m_codec->width = settings.width;
    m_codec->height = settings.height;
    m_codec->pix_fmt = AV_PIX_FMT_YUV420P;
    m_codec->time_base = AVRational{1, settings.ticksPerSecond};
    m_codec->framerate = AVRational{settings.ticksPerSecond, 1};
    m_codec->sample_aspect_ratio = AVRational{1, 1};
    m_codec->gop_size = settings.keyFrameInterval;
    m_codec->max_b_frames = 0; // packets come out in frame order, each right after its frame
    m_codec->flags |= AV_CODEC_FLAG_QSCALE | AV_CODEC_FLAG_BITEXACT;
    // FFmpeg wants lambda units here: a quantiser of 6 becomes 6 * 118 = 708.
    m_codec->global_quality = FF_QP2LAMBDA * settings.quantiser;
    // Such containers keep the codec's global headers in the file header, and the encoder must
    // know this before it is opened.
    if (m_format->oformat->flags & AVFMT_GLOBALHEADER)
        m_codec->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    check(avcodec_open2(m_codec.get(), codec, nullptr), file, "opening the encoder");

    m_stream = avformat_new_stream(m_format.get(), nullptr);
    if (!m_stream)
        throw std::bad_alloc();
    // Copied only after opening, because opening the encoder fills in its extradata.
    check(avcodec_parameters_from_context(m_stream->codecpar, m_codec.get()), file, "describing the stream");
    // Only a hint: avformat_write_header may choose another time base, so drain rescales every
    // packet.
    m_stream->time_base = m_codec->time_base;

    // The chapters must be in the context before the header is written, as the muxer puts them
    // there.
    addChapters(settings.markers, settings.duration);

    check(avio_open(&m_format->pb, file.c_str(), AVIO_FLAG_WRITE), file, "creating the file");
    check(avformat_write_header(m_format.get(), nullptr), file, "writing the header");

    m_frame.reset(av_frame_alloc());
    m_packet.reset(av_packet_alloc());
    if (!m_frame || !m_packet)
        throw std::bad_alloc();
    m_frame->format = AV_PIX_FMT_YUV420P;
    m_frame->width = settings.width;
    m_frame->height = settings.height;
    check(av_frame_get_buffer(m_frame.get(), 0), file, "allocating a frame");
    m_sws.reset(sws_getContext(settings.width, settings.height, AV_PIX_FMT_BGRA, settings.width,
                               settings.height, AV_PIX_FMT_YUV420P,
                               SWS_BICUBIC | SWS_BITEXACT | SWS_ACCURATE_RND, nullptr, nullptr, nullptr));
    if (!m_sws)
        throw std::runtime_error("Cannot write clip " + file.string() + ": no colour converter.");
}

AsfWriter::~AsfWriter() = default;

void AsfWriter::addChapters(const std::vector<double>& markers, double duration) {
    // The muxer writes the context's chapters as the header's Marker Object. The context owns them from here
    // on: avformat_free_context frees each chapter and the array.
    if (markers.empty())
        return;
    constexpr AVRational kHundredNanoseconds{1, 10'000'000};
    m_format->chapters = static_cast<AVChapter**>(av_calloc(markers.size(), sizeof(AVChapter*)));
    if (!m_format->chapters)
        throw std::bad_alloc();
    for (std::size_t i = 0; i < markers.size(); ++i) {
        auto* chapter = static_cast<AVChapter*>(av_mallocz(sizeof(AVChapter)));
        if (!chapter)
            throw std::bad_alloc();
        // The count grows with each stored chapter, so a throw midway leaves the context knowing
        // exactly which ones to free.
        m_format->chapters[i] = chapter;
        m_format->nb_chapters = static_cast<unsigned>(i + 1);
        chapter->id = static_cast<int64_t>(i + 1);
        chapter->time_base = kHundredNanoseconds;
        chapter->start = std::llround(markers[i] * 1e7);
        // Markers 0.5 and 2.0 with duration 3.0 give chapters 0.5 to 2.0 and 2.0 to 3.0. The
        // maximum keeps the last chapter from ending before it starts, for instance when the
        // duration is left at 0.
        chapter->end =
            std::llround((i + 1 < markers.size() ? markers[i + 1] : std::max(duration, markers[i])) * 1e7);
        const std::string title = "Stroke " + std::to_string(i + 1);
        check(av_dict_set(&chapter->metadata, "title", title.c_str(), 0), m_file, "naming a marker");
    }
}

void AsfWriter::addFrame(const QImage& image, int64_t time, int64_t duration) {
    if (image.format() != QImage::Format_RGB32 || image.width() != m_codec->width ||
        image.height() != m_codec->height)
        throw std::invalid_argument("AsfWriter::addFrame: image of the wrong size or format.");
    // The encoder may still hold a reference to the previous picture's buffers; if so, this gives
    // the frame new ones before they are overwritten.
    check(av_frame_make_writable(m_frame.get()), m_file, "preparing a frame");
    // Format_RGB32 is 0xffRRGGBB in native (little-endian) order: B, G, R, A in memory.
    const uint8_t* src[1] = {image.constBits()};
    const int srcStride[1] = {static_cast<int>(image.bytesPerLine())};
    sws_scale(m_sws.get(), src, srcStride, 0, image.height(), m_frame->data, m_frame->linesize);
    m_frame->pts = time;
    // With a fixed quantiser the mpegvideo encoders take it from each frame, not from the context.
    m_frame->quality = m_codec->global_quality;
    check(avcodec_send_frame(m_codec.get(), m_frame.get()), m_file, "encoding a frame");
    // Queued before draining, so the packet of this very frame can find its duration. Without
    // B-frames packets leave in the order frames went in, and the front entry belongs to the next
    // packet.
    m_durations.push_back(duration);
    drain(false);
}

// Writes packets until the encoder asks for more input or, when flushing, reports its end. An end
// of stream while not flushing counts as an error and throws.
void AsfWriter::drain(bool flushing) {
    for (;;) {
        const int rc = avcodec_receive_packet(m_codec.get(), m_packet.get());
        if (rc == AVERROR(EAGAIN) || (flushing && rc == AVERROR_EOF))
            return;
        check(rc, m_file, "encoding a frame");
        if (!m_durations.empty()) {
            m_packet->duration = m_durations.front();
            m_durations.pop_front();
        }
        // Converts timestamps and duration together, so the duration has to be set first. With 30
        // ticks per second and a stream in milliseconds, tick 45 becomes 1500.
        av_packet_rescale_ts(m_packet.get(), m_codec->time_base, m_stream->time_base);
        m_packet->stream_index = m_stream->index;
        check(av_write_frame(m_format.get(), m_packet.get()), m_file, "writing a frame");
        av_packet_unref(m_packet.get());
    }
}

void AsfWriter::finish() {
    if (m_finished)
        return;
    // Set before the work, so a second call does nothing even if the first one threw.
    m_finished = true;
    // A null frame starts the flush; the encoder accepts no more pictures afterwards.
    check(avcodec_send_frame(m_codec.get(), nullptr), m_file, "flushing the encoder");
    drain(true);
    check(av_write_trailer(m_format.get()), m_file, "writing the index");
    check(avio_closep(&m_format->pb), m_file, "closing the file");
}

} // namespace clipgen
