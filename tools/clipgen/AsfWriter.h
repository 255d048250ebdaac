#pragma once
// Writes a video-only ASF file with Windows Media Video 7 (FFmpeg's "wmv1" encoder): 8,000-byte data packets
// and a simple index at the end, bit-exact so that the same frames always give the same bytes.
//
// Why wmv1: of FFmpeg's Windows Media encoders (wmv1, wmv2; nothing writes WMV3/VC-1) it is the one that
// codes unchanged macroblocks as skipped and spends about half of wmv2's bytes on moving strokes at the same
// quantiser.

#include <filesystem>
#include <memory>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libswscale/swscale.h>
}

#include <QImage>

namespace clipgen {

class AsfWriter {
public:
    // Creates `file` for frames of width x height at `fps` frame slots per second, coded at fixed quantiser
    // `quantiser` (2..31, lower is finer). `markers`: times in seconds, written as the header's markers
    // (libavformat reads them back as chapters, each ending where the next begins and the last at
    // `duration`). Throws std::runtime_error if the file cannot be created or the encoder refuses the
    // settings.
    AsfWriter(const std::filesystem::path& file, int width, int height, int fps, int quantiser,
              const std::vector<double>& markers = {}, double duration = 0);
    ~AsfWriter();
    AsfWriter(const AsfWriter&) = delete;
    AsfWriter& operator=(const AsfWriter&) = delete;

    // Encodes `image` (Format_RGB32, width x height) shown from frame slot `slot` until the next frame's
    // slot. Slots must increase; skipped slots simply repeat the previous picture.
    void addFrame(const QImage& image, int64_t slot);

    // Flushes the encoder, writes the index and closes the file. Throws std::runtime_error on a write error.
    void finish();

private:
    struct FormatDeleter {
        void operator()(AVFormatContext* ctx) const;
    };
    struct CodecDeleter {
        void operator()(AVCodecContext* ctx) const { avcodec_free_context(&ctx); }
    };
    struct FrameDeleter {
        void operator()(AVFrame* f) const { av_frame_free(&f); }
    };
    struct PacketDeleter {
        void operator()(AVPacket* p) const { av_packet_free(&p); }
    };
    struct SwsDeleter {
        void operator()(SwsContext* s) const { sws_freeContext(s); }
    };

    void addChapters(const std::vector<double>& markers, double duration);
    void drain(bool flushing);

    std::filesystem::path m_file;
    std::unique_ptr<AVFormatContext, FormatDeleter> m_format;
    std::unique_ptr<AVCodecContext, CodecDeleter> m_codec;
    std::unique_ptr<AVFrame, FrameDeleter> m_frame;
    std::unique_ptr<AVPacket, PacketDeleter> m_packet;
    std::unique_ptr<SwsContext, SwsDeleter> m_sws;
    AVStream* m_stream = nullptr; // owned by m_format
    bool m_finished = false;
};

} // namespace clipgen
