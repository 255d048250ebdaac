#pragma once
// Test fixtures: short clips encoded on the spot by the clip generator's ASF writer, in the container and
// codecs of the program's clips (ASF with WMV1 or WMV2 video), so that tests need no files from the
// repository.
//
// Every frame shows where it is in the clip, so a test can tell from a grab which frame is on screen:
//   - a white vertical bar on a dark grey ground in the upper three quarters, at a position that moves
//     left to right by one bar width per frame (barRect());
//   - a frame counter in the lower quarter: the frame number in binary, eight blocks, most significant
//     first, white for 1 and black for 0.
// The picture of frame i is therefore visibly different from that of every other frame.
//
// Usage:
//   testsupport::FixtureClip clip;           // 160 x 120, 8 frames at 25 fps, WMV1
//   clip.frameCount = 5;
//   testsupport::writeFixtureClip(dir.filePath("a.wmv"), clip);   // throws std::runtime_error on failure

#include <vector>

#include <QImage>
#include <QRect>
#include <QString>

namespace testsupport {

enum class FixtureCodec {
    Wmv1,      // Windows Media Video 7, as most of the program's clips
    Wmv2,      // Windows Media Video 8
    MsMpeg4v3, // MPEG-4 part 2, Microsoft variant 3: a valid ASF clip in a codec the media device refuses
};

struct FixtureClip {
    int width = 160;  // even
    int height = 120; // even
    int frameCount = 8;
    int fps = 25; // frame i is stamped i * 1000 / fps ms, unless frameTimesMs is given
    FixtureCodec codec = FixtureCodec::Wmv1;
    // Optional variable timing: frameCount increasing timestamps in ms, the first normally 0. The last frame
    // lasts one period of fps. Models clips that emit a frame only when the picture changes.
    std::vector<int> frameTimesMs;
    // Optional markers (the stroke starts of a clip), in ms: written as the ASF file's markers.
    std::vector<int> markersMs;

    // Where frame i's bar is, in the clip's own pixels.
    QRect barRect(int frame) const;
    // The timestamp of frame i in ms, and the clip's whole length in ms (last frame's time plus one period).
    int frameTimeMs(int frame) const;
    int durationMs() const;
    // The frame on screen at clip time ms: the last one stamped at or before it.
    int frameAtMs(int ms) const;

    // Which frame a picture shows, where the clip is drawn scaled into rect (left, top, width, height) of
    // image, e.g. a grab of the display window: read from the counter, and confirmed by the bar being where
    // that frame has it. -1 when the picture shows no frame of this clip (no clean counter, no bar there).
    // The counter blocks' middles must lie inside image; frames are told apart up to 256.
    int frameShownIn(const QImage& image, const QRect& rect) const;
};

// Grey levels (qGray) of the decoded picture: the bar and set counter bits are white, the ground is about
// 48 and clear counter bits are black. Scaling blurs edges, so test the middle of a bar or a block.
inline constexpr int kFixtureBarGrey = 255;
inline constexpr int kFixtureGroundGrey = 48;

// Encodes the clip and writes it to path (ASF, any extension). Throws std::runtime_error on failure.
void writeFixtureClip(const QString& path, const FixtureClip& clip = {});

} // namespace testsupport
