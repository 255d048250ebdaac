#pragma once
// What a clip should look like on screen, worked out independently of the player: every video frame of the
// file, read with libavformat and decoded with libavcodec, with its timestamp and a hash of its picture as
// the player should draw it (scaled to the display size in RGB32 with the area filter; decoded at half size
// when the player does).
// A benchmark compares these with the paints it observes to tell which frame each paint showed, and takes the
// CPU time of the same decoding and scaling, without the hashing, as the bare cost of a play's pictures.

#include <cstdint>
#include <string>
#include <vector>

#include <QRect>
#include <QSize>

namespace bench {

struct ReferenceFrame {
    double time = 0;        // seconds after the clip's first frame (best_effort_timestamp x time base)
    std::uint64_t hash = 0; // pictureHash of the scaled frame over the visible rectangle
};

// All frames of the clip at path, in decoding order. The picture is scaled to size and hashed over visible
// (in the scaled picture's coordinates). Throws std::runtime_error when the clip cannot be read.
std::vector<ReferenceFrame> referenceFrames(const std::string& path, QSize size, QRect visible);

// The CPU time (user + system, seconds) this process spends opening the clip at path, decoding all its frames
// on one thread (at half size when the player would for size) and scaling each to size in RGB32, as
// referenceFrames does but without hashing: the work a play cannot avoid.
// The libraries are loaded already, so no process or library start-up is in it. Throws as referenceFrames.
double decodeAndScaleCpuSeconds(const std::string& path, QSize size);

} // namespace bench
