#pragma once
// Owning handles for every FFmpeg object and OS descriptor the playback module uses.
//
// Each object has exactly one owner, a std::unique_ptr with the deleter below; no FFmpeg free function is
// called anywhere else. A null handle is valid and its deleter does nothing. Functions of FFmpeg that
// consume a pointer (sws_getCachedContext) are fed with release() and the result goes back into reset().

#include <memory>

#include "base/FreeWith.h"
#include "base/UniqueFd.h"
#include "playback/FFmpegLibrary.h"

namespace playback {

// The clip file a decoder reads from.
using base::UniqueFd;

// Every object is freed by FFmpeg's own free function for its type, called through the loaded table; an
// object exists only once FFmpeg is loaded, so the lookup in ffmpeg() cannot fail here.
template <auto Member> using FreeWithFFmpeg = base::FreeThrough<&ffmpeg, Member>;

// A custom AVIOContext owns a buffer that FFmpeg may have replaced by a larger one: free ctx->buffer,
// not the buffer first handed to avio_alloc_context. Free it only after the AVFormatContext using it.
inline void freeIoContext(AVIOContext* context) {
    ffmpeg().av_freep(&context->buffer);
    ffmpeg().avio_context_free(&context);
}

using AVFormatContextUPtr =
    std::unique_ptr<AVFormatContext, FreeWithFFmpeg<&FFmpegLibrary::avformat_close_input>>;
using AVCodecContextUPtr =
    std::unique_ptr<AVCodecContext, FreeWithFFmpeg<&FFmpegLibrary::avcodec_free_context>>;
using AVFrameUPtr = std::unique_ptr<AVFrame, FreeWithFFmpeg<&FFmpegLibrary::av_frame_free>>;
using AVPacketUPtr = std::unique_ptr<AVPacket, FreeWithFFmpeg<&FFmpegLibrary::av_packet_free>>;
using AVIOContextUPtr = std::unique_ptr<AVIOContext, base::FreeWith<&freeIoContext>>;
// A buffer from av_malloc (only until an AVIOContext takes it over).
using AVBufferUPtr = std::unique_ptr<void, FreeWithFFmpeg<&FFmpegLibrary::av_free>>;
using SwsContextUPtr = std::unique_ptr<SwsContext, FreeWithFFmpeg<&FFmpegLibrary::sws_freeContext>>;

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
