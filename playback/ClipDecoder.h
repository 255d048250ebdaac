#pragma once
// Reads one clip file and decodes its video frames in order. No widgets and no timing.
//
// FFmpeg is restricted to what a clip needs: the file is read through our own descriptor by a custom
// AVIOContext (so no FFmpeg protocol is ever used), the ASF demuxer is the only format allowed and the
// WMV1, WMV2, WMV3 (VC-1 Simple/Main) and VC-1 Advanced decoders are the only codecs. Decoding uses one
// thread (FFmpeg's frame threads would add worker threads and latency).
//
// Half size: a codec that can (libavcodec's lowres: WMV1, not WMV2, WMV3 or VC-1) decodes straight to half
// the picture's size, which costs far less than decoding in full and shrinking afterwards. The choice is made
// when decoding starts from the clip's start (construction and rewind: as asked), because a clip's
// only key frame is its first.
//
// Threads: none of its own. One thread at a time may use an instance; the caller orders the uses (the media
// device's decoding thread and the UI thread take turns, see DecodeAhead).

#include <string>
#include <vector>

#include "playback/FFmpegHandles.h"

namespace playback {

class ClipDecoder {
public:
    enum class Result {
        Frame,   // a frame was decoded
        End,     // the clip has no more frames
        Failure, // the clip cannot be read or decoded any further
    };

    // Opens the file at path (UTF-8) and prepares to decode its video from the start. The open never
    // blocks: a FIFO or a device there is refused, not waited on.
    // Throws MediaError: FileNotFound (no such file), NotAClip (not a regular file, not a readable ASF file,
    // no video stream, or a decoder that rejects the stream), NoDecoder (video in a format other than the
    // four above), LibraryMissing (FFmpeg cannot be loaded), Unknown (out of memory, any other OS failure).
    // The extension is not checked here; choosing the device by extension is the device's business.
    // halfSize asks for frames at half size from the first one (granted only when canDecodeHalfSize()).
    explicit ClipDecoder(const std::string& path, bool halfSize = false);
    // Decodes the clip in `file`, an open descriptor of a regular file that can be read and seeked; it is
    // read from its start, whatever its offset, and held until destruction. Throws as above, but never
    // FileNotFound.
    explicit ClipDecoder(UniqueFd file, bool halfSize = false);
    ClipDecoder(const ClipDecoder&) = delete;
    ClipDecoder& operator=(const ClipDecoder&) = delete;
    ~ClipDecoder();

    // Decodes the next frame of the video stream into frame (whose previous content is released).
    // Damaged packets that the decoder rejects are skipped, as players do; Failure is returned when the file
    // cannot be read or the decoder keeps failing.
    Result next(AVFrame* frame);

    // Goes back to the start of the clip by re-reading it from the held descriptor: the demuxer and decoder
    // are built again, which is exact and cheap for our short clips. Throws MediaError like the constructor.
    // halfSize asks for frames at half the declared size (rounded up); it is granted only when
    // canDecodeHalfSize().
    void rewind(bool halfSize = false);

    // Whether the codec can decode straight to half size.
    bool canDecodeHalfSize() const { return m_canHalve; }
    // Whether the frames now come at half size.
    bool decodesHalfSize() const { return m_halfSize; }

    // The picture size the clip's header declares (positive), whatever size the frames come at.
    int width() const { return m_width; }
    int height() const { return m_height; }

    // A frame's presentation time in seconds, from best_effort_timestamp; NaN if it has none.
    double frameTime(const AVFrame* frame) const;
    // The duration the clip declares in seconds, or a negative value when it declares none.
    double declaredDuration() const;
    // The nominal frame period in seconds from the stream's frame rate, or a negative value when unknown.
    double nominalFramePeriod() const;
    // The start times in seconds of the clip's markers (ASF markers, which libavformat gives as chapters),
    // on the same scale as frameTime(), in the order the file lists them; empty when it has none.
    std::vector<double> markerTimes() const;

private:
    void openStreams();

    UniqueFd m_file;
    // Declared in the order of their dependencies, so they are destroyed decoder first, descriptor last.
    AVIOContextUPtr m_io;
    AVFormatContextUPtr m_format;
    AVCodecContextUPtr m_codec;
    AVPacketUPtr m_packet;
    int m_stream = -1;
    int m_width = 0;
    int m_height = 0;
    bool m_flushed = false;
    bool m_canHalve = false;
    bool m_halfSize = false;
};

} // namespace playback
