#pragma once
// FFmpeg's libraries, loaded when they are first needed instead of when the program starts.
//
// Debian's FFmpeg brings some 80 further shared libraries with it; linking them would make every start
// wait for all of them before the window appears. The playback module therefore reaches FFmpeg only
// through the table below, which the first call of ffmpeg() fills with dlopen/dlsym. The program
// preloads it right after its window has been painted, so the first play does not wait either.
//
// Threads: ffmpeg() and preloadFFmpeg() (Preload.h) may be called from any thread; the libraries are
// loaded exactly once.

#include <string>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/dict.h>
#include <libavutil/frame.h>
#include <libavutil/mem.h>
#include <libswscale/swscale.h>
}

namespace playback {

// Every FFmpeg function the playback module calls.
// One function a line: clang-format would fold the list into a staircase.
// clang-format off
#define KT_FFMPEG_FUNCTIONS(X) \
    X(av_dict_free) \
    X(av_dict_set) \
    X(av_find_best_stream) \
    X(av_find_input_format) \
    X(av_frame_alloc) \
    X(av_frame_free) \
    X(av_frame_ref) \
    X(av_frame_unref) \
    X(av_free) \
    X(av_freep) \
    X(av_malloc) \
    X(av_packet_alloc) \
    X(av_packet_free) \
    X(av_packet_unref) \
    X(av_read_frame) \
    X(avcodec_alloc_context3) \
    X(avcodec_find_decoder_by_name) \
    X(avcodec_free_context) \
    X(avcodec_open2) \
    X(avcodec_parameters_to_context) \
    X(avcodec_receive_frame) \
    X(avcodec_send_packet) \
    X(avformat_alloc_context) \
    X(avformat_close_input) \
    X(avformat_open_input) \
    X(avio_alloc_context) \
    X(avio_context_free) \
    X(avio_feof) \
    X(sws_freeContext) \
    X(sws_getCachedContext) \
    X(sws_scale)
// clang-format on

struct FFmpegLibrary {
#define KT_FFMPEG_POINTER(name) decltype(&::name) name = nullptr;
    KT_FFMPEG_FUNCTIONS(KT_FFMPEG_POINTER)
#undef KT_FFMPEG_POINTER
};

// The loaded functions. Throws MediaError(LibraryMissing) when the libraries, or a function in them, cannot
// be loaded: without them no clip can be decoded. Its text names the library (with the system's reason) or
// the function. A failed load is not retried.
const FFmpegLibrary& ffmpeg();

// The result of loading a set of libraries: every function, or the user's text for what is missing.
struct FFmpegLoad {
    FFmpegLibrary functions;
    std::string missing; // empty when every library and function was found
};

// The sonames of the FFmpeg the program was built against (libavutil.so.57, ...), in loading order.
std::vector<std::string> ffmpegSonames();

// Loads `sonames` in order and looks every function up in them. The libraries stay loaded. ffmpeg() does
// this once with ffmpegSonames(); tests name other libraries to see what a user sees when one is missing.
FFmpegLoad loadFFmpeg(const std::vector<std::string>& sonames);

} // namespace playback
