#pragma once
// Owning handles for every FFmpeg object and OS descriptor the playback module uses.
//
// Each object has exactly one owner, a std::unique_ptr with the deleter below; no FFmpeg free function is
// called anywhere else. A null handle is valid and its deleter does nothing. Functions of FFmpeg that
// consume a pointer (sws_getCachedContext) are fed with release() and the result goes back into reset().

#include <memory>
#include <utility>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/dict.h>
#include <libavutil/frame.h>
#include <libavutil/mem.h>
#include <libswscale/swscale.h>
}

#include <unistd.h>

namespace playback {

// Calls the FFmpeg free function that takes the address of the pointer (and nulls it).
template <typename T, void (*Free)(T**)> struct AVAddressDeleter {
    void operator()(T* object) const {
        if (object)
            Free(&object);
    }
};

// Calls the FFmpeg free function that takes the pointer itself.
template <typename T, void (*Free)(T*)> struct AVDeleter {
    void operator()(T* object) const {
        if (object)
            Free(object);
    }
};

// A custom AVIOContext owns a buffer that FFmpeg may have replaced by a larger one: free ctx->buffer,
// not the buffer first handed to avio_alloc_context. Free it only after the AVFormatContext using it.
struct AVIOContextDeleter {
    void operator()(AVIOContext* context) const {
        if (!context)
            return;
        av_freep(&context->buffer);
        avio_context_free(&context);
    }
};

// A muxing context together with the file it opened (the tests' fixture maker writes clips with it):
// closes the file, then frees the context.
struct AVOutputContextDeleter {
    void operator()(AVFormatContext* context) const {
        if (!context)
            return;
        if (context->oformat && !(context->oformat->flags & AVFMT_NOFILE))
            avio_closep(&context->pb);
        avformat_free_context(context);
    }
};

// A buffer from av_malloc (only until an AVIOContext takes it over).
struct AVBufferDeleter {
    void operator()(void* buffer) const { av_free(buffer); }
};

using AVFormatContextUPtr =
    std::unique_ptr<AVFormatContext, AVAddressDeleter<AVFormatContext, avformat_close_input>>;
using AVCodecContextUPtr =
    std::unique_ptr<AVCodecContext, AVAddressDeleter<AVCodecContext, avcodec_free_context>>;
using AVFrameUPtr = std::unique_ptr<AVFrame, AVAddressDeleter<AVFrame, av_frame_free>>;
using AVPacketUPtr = std::unique_ptr<AVPacket, AVAddressDeleter<AVPacket, av_packet_free>>;
using AVOutputContextUPtr = std::unique_ptr<AVFormatContext, AVOutputContextDeleter>;
using AVIOContextUPtr = std::unique_ptr<AVIOContext, AVIOContextDeleter>;
using AVBufferUPtr = std::unique_ptr<void, AVBufferDeleter>;
using SwsContextUPtr = std::unique_ptr<SwsContext, AVDeleter<SwsContext, sws_freeContext>>;

// Options for avformat_open_input / avcodec_open2. Those calls replace the dictionary with the entries they
// did not consume; whatever is left is freed here.
class AVOptions {
public:
    AVOptions() = default;
    AVOptions(const AVOptions&) = delete;
    AVOptions& operator=(const AVOptions&) = delete;
    ~AVOptions() { av_dict_free(&m_dictionary); }

    // Returns av_dict_set's result: negative on failure (out of memory).
    int set(const char* key, const char* value) { return av_dict_set(&m_dictionary, key, value, 0); }
    AVDictionary** address() { return &m_dictionary; }

private:
    AVDictionary* m_dictionary = nullptr;
};

// A POSIX file descriptor; -1 is empty. Closing also drops any flock held through this descriptor.
class UniqueFd {
public:
    UniqueFd() = default;
    explicit UniqueFd(int fd) : m_fd(fd) {}
    UniqueFd(UniqueFd&& other) noexcept : m_fd(std::exchange(other.m_fd, -1)) {}
    UniqueFd& operator=(UniqueFd&& other) noexcept {
        if (this != &other)
            reset(std::exchange(other.m_fd, -1));
        return *this;
    }
    ~UniqueFd() { reset(); }

    int get() const { return m_fd; }
    explicit operator bool() const { return m_fd >= 0; }
    void reset(int fd = -1) {
        if (m_fd >= 0)
            ::close(m_fd); // nothing useful can be done when closing a read-only descriptor fails
        m_fd = fd;
    }

private:
    int m_fd = -1;
};

} // namespace playback
