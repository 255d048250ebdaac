#pragma once
// Owners of FFmpeg's objects for the code that links FFmpeg directly: the clip generator, the tests'
// fixtures and checks, and the benchmarks. (The program itself loads FFmpeg at run time and has owners of
// its own, over its table of loaded functions: playback/FFmpegHandles.h.)
//
// Each object has exactly one owner; a null handle is valid.

#include <memory>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/frame.h>
#include <libswscale/swscale.h>
}

#include "base/FreeWith.h"

namespace base {

// A muxing context together with the file it opened: closes the file, then frees the context (with the
// streams and chapters it owns).
inline void closeOutput(AVFormatContext* context) {
    if (context->oformat && !(context->oformat->flags & AVFMT_NOFILE))
        avio_closep(&context->pb);
    avformat_free_context(context);
}

using AVFormatContextUPtr = std::unique_ptr<AVFormatContext, FreeWith<&avformat_close_input>>;
using AVOutputContextUPtr = std::unique_ptr<AVFormatContext, FreeWith<&closeOutput>>;
using AVCodecContextUPtr = std::unique_ptr<AVCodecContext, FreeWith<&avcodec_free_context>>;
using AVFrameUPtr = std::unique_ptr<AVFrame, FreeWith<&av_frame_free>>;
using AVPacketUPtr = std::unique_ptr<AVPacket, FreeWith<&av_packet_free>>;
using SwsContextUPtr = std::unique_ptr<SwsContext, FreeWith<&sws_freeContext>>;

} // namespace base
