/*
 * Decodes the video stream of an ASF file, one frame per call of next, with FFmpeg reading through
 * callbacks on the descriptor held here. The constructor checks the file and allocates the packet,
 * then openStreams builds the I/O context, the demuxer and the codec, each resting on the one
 * before. next carries packets from demuxer to codec until a frame, the end or a failure comes
 * out. rewind runs openStreams again, and the time queries read the demuxer it opened.
 */
#include "playback/ClipDecoder.h"

#include <cerrno>
#include <cmath>
#include <limits>
#include <utility>

extern "C" {
#include <libavutil/error.h>
#include <libavutil/rational.h>
}

#include <fcntl.h>
#include <sys/stat.h>

#include "playback/MediaError.h"

namespace playback {
namespace {

constexpr int kIoBufferSize = 32 * 1024;
// Larger pictures are damage, not clips: refusing them keeps a garbled header from asking for gigabytes.
constexpr int kMaxSide = 8192;
// A damaged clip may make every packet fail; after this many failures in a row we give up on it.
constexpr int kMaxConsecutiveErrors = 100;
// Given to both demuxer and codec. It lists the same names decoderNameFor returns, so a codec
// added to one must be added to the other.
constexpr const char* kCodecWhitelist = "wmv1,wmv2,wmv3,vc1";

const char* decoderNameFor(AVCodecID id) {
    switch (id) {
    case AV_CODEC_ID_WMV1:
        return "wmv1";
    case AV_CODEC_ID_WMV2:
        return "wmv2";
    case AV_CODEC_ID_WMV3: // VC-1 Simple and Main profiles
        return "wmv3";
    case AV_CODEC_ID_VC1: // VC-1 Advanced profile
        return "vc1";
    default:
        return nullptr;
    }
}

// FFmpeg reports allocation failures as ENOMEM; every other failure while reading a header means the file
// is not a clip we can play.
ErrorCode headerError(int averror) {
    return averror == AVERROR(ENOMEM) ? ErrorCode::Unknown : ErrorCode::NotAClip;
}

// FFmpeg's read callback; opaque is the address of m_file. A read broken off by a signal is
// repeated, a short count is passed on as it is, and 0 bytes must be turned into AVERROR_EOF,
// which is how FFmpeg learns of the end.
int readFile(void* opaque, uint8_t* buffer, int size) {
    const int fd = static_cast<const UniqueFd*>(opaque)->get();
    ssize_t count;
    do {
        count = ::read(fd, buffer, static_cast<size_t>(size));
    } while (count < 0 && errno == EINTR);
    if (count < 0)
        return AVERROR(errno);
    if (count == 0)
        return AVERROR_EOF;
    return static_cast<int>(count);
}

int64_t seekFile(void* opaque, int64_t offset, int whence) {
    const int fd = static_cast<const UniqueFd*>(opaque)->get();
    // AVSEEK_SIZE asks for the file's length and must not move the offset.
    if (whence & AVSEEK_SIZE) {
        struct stat status {};
        if (::fstat(fd, &status) != 0)
            return AVERROR(errno);
        return status.st_size;
    }
    // AVSEEK_FORCE is FFmpeg's own flag, so it is masked out before lseek sees it.
    const off_t position = ::lseek(fd, static_cast<off_t>(offset), whence & ~AVSEEK_FORCE);
    return position < 0 ? AVERROR(errno) : static_cast<int64_t>(position);
}

} // namespace

namespace {

// O_NONBLOCK: a FIFO at the name would otherwise hold the open until someone writes to it.
UniqueFd openForReading(const std::string& path) {
    UniqueFd file(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
    if (!file)
        throw MediaError(errno == ENOENT || errno == ENOTDIR ? ErrorCode::FileNotFound : ErrorCode::Unknown);
    return file;
}

} // namespace

ClipDecoder::ClipDecoder(const std::string& path, bool halfSize)
    : ClipDecoder(openForReading(path), halfSize) {}

ClipDecoder::ClipDecoder(UniqueFd file, bool halfSize) : m_file(std::move(file)), m_halfSize(halfSize) {
    struct stat status {};
    if (!m_file || ::fstat(m_file.get(), &status) != 0)
        throw MediaError(ErrorCode::Unknown);
    // A folder or FIFO can be opened too, but only a regular file has the size and seeking the
    // callbacks rely on.
    if (!S_ISREG(status.st_mode))
        throw MediaError(ErrorCode::NotAClip);
    m_packet.reset(ffmpeg().av_packet_alloc());
    if (!m_packet)
        throw MediaError(ErrorCode::Unknown);
    openStreams();
}

ClipDecoder::~ClipDecoder() = default;

void ClipDecoder::openStreams() {
    // Taken down in reverse order of use: the demuxer's pb points into m_io, so m_io goes last.
    // m_flushed is cleared because next would otherwise report End as soon as the new codec asked
    // for input.
    m_codec.reset();
    m_format.reset();
    m_io.reset();
    m_stream = -1;
    m_flushed = false;
    // A descriptor handed in may stand at any offset, for instance at the end after a write, and
    // reading starts where it stands.
    if (::lseek(m_file.get(), 0, SEEK_SET) != 0)
        throw MediaError(ErrorCode::Unknown);

    // The buffer must come from av_malloc, since FFmpeg may free or replace it. The smart pointer
    // holds it until the context has been made.
    AVBufferUPtr buffer(ffmpeg().av_malloc(kIoBufferSize));
    if (!buffer)
        throw MediaError(ErrorCode::Unknown);
    // The 0 means read only, hence no write callback. The context keeps the address of m_file,
    // which must stay valid as long as m_io lives.
    m_io.reset(ffmpeg().avio_alloc_context(static_cast<unsigned char*>(buffer.get()), kIoBufferSize, 0,
                                           &m_file, readFile, nullptr, seekFile));
    if (!m_io)
        throw MediaError(ErrorCode::Unknown);
    buffer.release(); // the AVIOContext owns it now

    AVOptions formatOptions;
    // With our own AVIOContext no protocol is needed; "none" matches no protocol, so none can be opened.
    if (formatOptions.set("format_whitelist", "asf") < 0 ||
        formatOptions.set("protocol_whitelist", "none") < 0 ||
        formatOptions.set("codec_whitelist", kCodecWhitelist) < 0)
        throw MediaError(ErrorCode::Unknown);
    AVFormatContext* format = ffmpeg().avformat_alloc_context();
    if (!format)
        throw MediaError(ErrorCode::Unknown);
    // With pb set before the open, FFmpeg reads through our callbacks and needs no URL. It also
    // treats the context as the caller's, so closing the demuxer leaves m_io for us to free.
    format->pb = m_io.get();
    // avformat_open_input frees the context itself when it fails.
    const int opened = ffmpeg().avformat_open_input(&format, nullptr, ffmpeg().av_find_input_format("asf"),
                                                    formatOptions.address());
    if (opened < 0)
        throw MediaError(headerError(opened));
    m_format.reset(format);

    const int stream = ffmpeg().av_find_best_stream(m_format.get(), AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
    if (stream < 0)
        throw MediaError(ErrorCode::NotAClip);
    // Lets the demuxer drop the packets of other streams early; next still checks the stream index
    // of what arrives.
    for (unsigned i = 0; i < m_format->nb_streams; ++i)
        m_format->streams[i]->discard = static_cast<int>(i) == stream ? AVDISCARD_DEFAULT : AVDISCARD_ALL;
    const AVStream* video = m_format->streams[stream];
    const AVCodecParameters* parameters = video->codecpar;
    // Checked before a codec is opened for that size: a side of 8192 passes, 8193 does not.
    if (parameters->width <= 0 || parameters->height <= 0 || parameters->width > kMaxSide ||
        parameters->height > kMaxSide)
        throw MediaError(ErrorCode::NotAClip);

    const char* decoderName = decoderNameFor(parameters->codec_id);
    // By name, so that the software decoder is used and never a hardware wrapper of the same codec.
    const AVCodec* decoder = decoderName ? ffmpeg().avcodec_find_decoder_by_name(decoderName) : nullptr;
    if (!decoder)
        throw MediaError(ErrorCode::NoDecoder);
    m_codec.reset(ffmpeg().avcodec_alloc_context3(decoder));
    if (!m_codec)
        throw MediaError(ErrorCode::Unknown);
    const int copied = ffmpeg().avcodec_parameters_to_context(m_codec.get(), parameters);
    if (copied < 0)
        throw MediaError(headerError(copied));
    m_codec->pkt_timebase = video->time_base;
    m_codec->thread_count = 1;
    // lowres 1 halves each side. When the decoder cannot do that, the request falls back to full
    // size without an error, and m_halfSize then tells what is in effect.
    m_canHalve = decoder->max_lowres >= 1;
    m_halfSize = m_halfSize && m_canHalve;
    m_codec->lowres = m_halfSize ? 1 : 0;
    AVOptions codecOptions;
    if (codecOptions.set("codec_whitelist", kCodecWhitelist) < 0)
        throw MediaError(ErrorCode::Unknown);
    const int decoderOpened = ffmpeg().avcodec_open2(m_codec.get(), decoder, codecOptions.address());
    if (decoderOpened < 0)
        throw MediaError(headerError(decoderOpened));

    // Set last, so m_stream stays -1 if a step above throws. The size is the one in the header
    // even when halving: a 640 by 480 clip gives frames of 320 by 240 while m_width stays 640.
    m_stream = stream;
    m_width = parameters->width;
    m_height = parameters->height;
}

ClipDecoder::Result ClipDecoder::next(AVFrame* frame) {
    // Counts failures to send and to receive within this call alone, as a decoded frame ends the
    // call. 100 are tolerated; the 101st gives Failure.
    int errors = 0;
    for (;;) {
        // The codec is asked for a frame before it is fed, because one packet may leave several
        // frames waiting. Only EAGAIN leads on to reading more input.
        const int received = ffmpeg().avcodec_receive_frame(m_codec.get(), frame);
        if (received == 0)
            return Result::Frame;
        if (received == AVERROR_EOF)
            return Result::End;
        if (received == AVERROR(ENOMEM))
            return Result::Failure;
        if (received != AVERROR(EAGAIN)) {
            // A damaged picture: skip it and go on with the next packet.
            if (++errors > kMaxConsecutiveErrors)
                return Result::Failure;
            continue;
        }
        if (m_flushed)
            return Result::End; // the decoder asks for input after its flush: nothing more will come

        const int read = ffmpeg().av_read_frame(m_format.get(), m_packet.get());
        // A read error with the input at its end counts as the end, so a clip cut short still
        // gives up the frames held in the decoder.
        if (read == AVERROR_EOF || (read < 0 && ffmpeg().avio_feof(m_format->pb))) {
            // A null packet drains the frames still inside the decoder.
            m_flushed = true;
            if (ffmpeg().avcodec_send_packet(m_codec.get(), nullptr) < 0)
                return Result::End;
            continue;
        }
        if (read < 0)
            return Result::Failure;
        if (m_packet->stream_index != m_stream) {
            ffmpeg().av_packet_unref(m_packet.get());
            continue;
        }
        const int sent = ffmpeg().avcodec_send_packet(m_codec.get(), m_packet.get());
        // The codec keeps its own reference to what it accepted, so the packet is emptied whatever
        // the result, ready for the next read.
        ffmpeg().av_packet_unref(m_packet.get());
        if (sent == AVERROR(ENOMEM))
            return Result::Failure;
        if (sent < 0 && sent != AVERROR(EAGAIN) && ++errors > kMaxConsecutiveErrors)
            return Result::Failure;
    }
}

// Reopens everything instead of seeking, because lowres has to be set before the codec is opened.
// It throws as openStreams does, and after a throw there may be no codec or demuxer left to call
// next on.
void ClipDecoder::rewind(bool halfSize) {
    m_halfSize = halfSize;
    openStreams();
}

// Seconds on the stream's clock: timestamp 1500 with a time base of 1/1000 gives 1.5. A frame
// without a timestamp gives NaN, which must be tested with isnan as it equals nothing.
double ClipDecoder::frameTime(const AVFrame* frame) const {
    if (frame->best_effort_timestamp == AV_NOPTS_VALUE)
        return std::numeric_limits<double>::quiet_NaN();
    return static_cast<double>(frame->best_effort_timestamp) * av_q2d(m_format->streams[m_stream]->time_base);
}

// The video stream's own duration comes first, then the container's, which counts in AV_TIME_BASE
// units: 2500000 gives 2.5 seconds. -1 means that neither is known.
double ClipDecoder::declaredDuration() const {
    const AVStream* video = m_format->streams[m_stream];
    if (video->duration != AV_NOPTS_VALUE && video->duration > 0)
        return static_cast<double>(video->duration) * av_q2d(video->time_base);
    if (m_format->duration != AV_NOPTS_VALUE && m_format->duration > 0)
        return static_cast<double>(m_format->duration) / AV_TIME_BASE;
    return -1.0;
}

// Seconds per frame, from the average rate if usable, else from r_frame_rate: 25/1 gives 0.04. A
// rate with a zero part is passed over, so the inversion never divides by zero; -1 means no rate
// is known.
double ClipDecoder::nominalFramePeriod() const {
    const AVStream* video = m_format->streams[m_stream];
    for (const AVRational rate : {video->avg_frame_rate, video->r_frame_rate}) {
        if (rate.num > 0 && rate.den > 0)
            return av_q2d(av_inv_q(rate));
    }
    return -1.0;
}

// Takes the container's chapter starts as markers, in seconds and in the demuxer's order,
// unsorted. Chapters without a usable time base are left out, so a position in the result need not
// be the chapter's number.
std::vector<double> ClipDecoder::markerTimes() const {
    std::vector<double> times;
    for (unsigned i = 0; i < m_format->nb_chapters; ++i) {
        const AVChapter* chapter = m_format->chapters[i];
        if (chapter->time_base.num > 0 && chapter->time_base.den > 0)
            times.push_back(static_cast<double>(chapter->start) * av_q2d(chapter->time_base));
    }
    return times;
}

} // namespace playback
