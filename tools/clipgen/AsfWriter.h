#pragma once
// Writes a video-only ASF file with Windows Media Video 7 (FFmpeg's "wmv1" encoder): 8,000-byte data packets
// and a simple index at the end, bit-exact so that the same frames always give the same bytes. The clip
// generator writes every clip with it; the tests write their small fixture clips with it too, in other
// codecs and timings where they need them.
//
// Why wmv1: of FFmpeg's Windows Media encoders (wmv1, wmv2; nothing writes WMV3/VC-1) it is the one that
// codes unchanged macroblocks as skipped and spends about half of wmv2's bytes on moving strokes at the same
// quantiser.

#include <cstdint>
#include <deque>
#include <filesystem>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
}

#include <QImage>

#include "base/FFmpegOwners.h"

namespace clipgen {

class AsfWriter {
public:
    struct Settings {
        int width = 0;  // even
        int height = 0; // even
        // The unit of addFrame's times: 1/ticksPerSecond s (the frame slots of a clip at that rate, or 1000
        // for milliseconds).
        int ticksPerSecond = 30;
        int quantiser = 2; // fixed, 2..31, lower is finer
        AVCodecID codec = AV_CODEC_ID_WMV1;
        int keyFrameInterval = 600; // one key frame: the clips are short and cheap to decode from the start
        int packetSize = 8000;      // bytes in each of the file's data packets
        // Times in seconds, written as the header's markers ("Stroke 1", ...; libavformat reads them back as
        // chapters, each ending where the next begins and the last at `duration`).
        std::vector<double> markers;
        double duration = 0;
    };

    // Creates `file` for frames with these settings. Throws std::runtime_error if the file cannot be created
    // or the encoder refuses the settings.
    AsfWriter(const std::filesystem::path& file, const Settings& settings);
    ~AsfWriter();
    AsfWriter(const AsfWriter&) = delete;
    AsfWriter& operator=(const AsfWriter&) = delete;

    // Encodes `image` (Format_RGB32, width x height) shown from `time` for `duration` (both in ticks) or,
    // where the next frame comes sooner, until then. Times must increase; a gap simply goes on showing the
    // previous picture.
    void addFrame(const QImage& image, int64_t time, int64_t duration = 1);

    // Flushes the encoder, writes the index and closes the file. Throws std::runtime_error on a write error.
    void finish();

private:
    void addChapters(const std::vector<double>& markers, double duration);
    void drain(bool flushing);

    std::filesystem::path m_file;
    base::AVOutputContextUPtr m_format;
    base::AVCodecContextUPtr m_codec;
    base::AVFrameUPtr m_frame;
    base::AVPacketUPtr m_packet;
    base::SwsContextUPtr m_sws;
    AVStream* m_stream = nullptr;    // owned by m_format
    std::deque<int64_t> m_durations; // of the frames sent and not yet out of the encoder, in order
    bool m_finished = false;
};

} // namespace clipgen
