#pragma once
// Every picture of a clip file, read with libavformat and decoded with libavcodec on their own: what a clip
// holds, worked out independently of the player, for the tests and benchmarks that check what it shows.
//
// Usage:
//   testsupport::decodeEveryFrame(path, [&](const AVFrame& frame, double seconds) { ... });

#include <functional>
#include <string>

#include <QSize>

extern "C" {
#include <libavutil/frame.h>
}

namespace testsupport {

// Decodes the clip's video stream (its best one) frame by frame, one decoding thread, and calls `onFrame`
// with each frame in presentation order and its time in seconds (best_effort_timestamp x the stream's time
// base). The frame is valid during the call only: take a reference (av_frame_ref) to keep it.
// Throws std::runtime_error, naming the step, when the file cannot be read, has no video it can decode, or
// a packet fails to decode.
// halfSizeFor: a display size; when it is at most half the clip's size both ways and the codec can, frames
// are decoded at half size (libavcodec's lowres 1), as the player decodes them for such a display. Empty:
// always in full.
void decodeEveryFrame(const std::string& path,
                      const std::function<void(const AVFrame& frame, double seconds)>& onFrame,
                      QSize halfSizeFor = {});

} // namespace testsupport
