#pragma once
// Owning handles for every FFmpeg object and OS descriptor the playback module uses.
//
// Each object has exactly one owner, a std::unique_ptr with the deleter below; no FFmpeg free function is
// called anywhere else. A null handle is valid and its deleter does nothing. Functions of FFmpeg that
// consume a pointer (sws_getCachedContext) are fed with release() and the result goes back into reset().

#include <memory>

#include "playback/FFmpegLibrary.h"
#include "playback/UniqueFd.h"

namespace playback {

// Each deleter calls FFmpeg's own free function for its type; an object exists only once FFmpeg is
// loaded, so the lookup in ffmpeg() cannot fail here.
struct AVFormatContextDeleter {
    void operator()(AVFormatContext* context) const {
        if (context)
            ffmpeg().avformat_close_input(&context);
    }
};
struct AVCodecContextDeleter {
    void operator()(AVCodecContext* context) const {
        if (context)
            ffmpeg().avcodec_free_context(&context);
    }
};
struct AVFrameDeleter {
    void operator()(AVFrame* frame) const {
        if (frame)
            ffmpeg().av_frame_free(&frame);
    }
};
struct AVPacketDeleter {
    void operator()(AVPacket* packet) const {
        if (packet)
            ffmpeg().av_packet_free(&packet);
    }
};
struct SwsContextDeleter {
    void operator()(SwsContext* context) const { ffmpeg().sws_freeContext(context); }
};

// A custom AVIOContext owns a buffer that FFmpeg may have replaced by a larger one: free ctx->buffer,
// not the buffer first handed to avio_alloc_context. Free it only after the AVFormatContext using it.
struct AVIOContextDeleter {
    void operator()(AVIOContext* context) const {
        if (!context)
            return;
        ffmpeg().av_freep(&context->buffer);
        ffmpeg().avio_context_free(&context);
    }
};

// A muxing context together with the file it opened (the tests' fixture maker writes clips with it):
// closes the file, then frees the context.
struct AVOutputContextDeleter {
    void operator()(AVFormatContext* context) const {
        if (!context)
            return;
        if (context->oformat && !(context->oformat->flags & AVFMT_NOFILE))
            ffmpeg().avio_closep(&context->pb);
        ffmpeg().avformat_free_context(context);
    }
};

// A buffer from av_malloc (only until an AVIOContext takes it over).
struct AVBufferDeleter {
    void operator()(void* buffer) const { ffmpeg().av_free(buffer); }
};

using AVFormatContextUPtr = std::unique_ptr<AVFormatContext, AVFormatContextDeleter>;
using AVCodecContextUPtr = std::unique_ptr<AVCodecContext, AVCodecContextDeleter>;
using AVFrameUPtr = std::unique_ptr<AVFrame, AVFrameDeleter>;
using AVPacketUPtr = std::unique_ptr<AVPacket, AVPacketDeleter>;
using AVOutputContextUPtr = std::unique_ptr<AVFormatContext, AVOutputContextDeleter>;
using AVIOContextUPtr = std::unique_ptr<AVIOContext, AVIOContextDeleter>;
using AVBufferUPtr = std::unique_ptr<void, AVBufferDeleter>;
using SwsContextUPtr = std::unique_ptr<SwsContext, SwsContextDeleter>;

// Options for avformat_open_input / avcodec_open2. Those calls replace the dictionary with the entries they
// did not consume; whatever is left is freed here.
class AVOptions {
public:
    AVOptions() = default;
    AVOptions(const AVOptions&) = delete;
    AVOptions& operator=(const AVOptions&) = delete;
    ~AVOptions() {
        if (m_dictionary)
            ffmpeg().av_dict_free(&m_dictionary);
    }

    // Returns av_dict_set's result: negative on failure (out of memory).
    int set(const char* key, const char* value) { return ffmpeg().av_dict_set(&m_dictionary, key, value, 0); }
    AVDictionary** address() { return &m_dictionary; }

private:
    AVDictionary* m_dictionary = nullptr;
};

} // namespace playback
