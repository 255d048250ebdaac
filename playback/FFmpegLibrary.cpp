#include "playback/FFmpegLibrary.h"

#include <string>
#include <string_view>
#include <vector>

extern "C" {
#include <libavcodec/version.h>
#include <libavformat/version.h>
#include <libavutil/version.h>
#include <libswscale/version.h>
}

#include <dlfcn.h>

#include "playback/FFmpegSonames.h"
#include "playback/MediaError.h"
#include "playback/Preload.h"

namespace playback {

namespace {

// The major version in a soname such as "libavutil.so.57".
constexpr int sonameMajor(std::string_view soname) {
    int major = 0;
    for (const char c : soname.substr(soname.rfind('.') + 1))
        major = major * 10 + (c - '0');
    return major;
}

// The libraries loaded are those whose headers the program was built against, so an incompatible FFmpeg
// is never taken.
static_assert(kFFmpegSonames[0].starts_with("libavutil.") &&
              sonameMajor(kFFmpegSonames[0]) == LIBAVUTIL_VERSION_MAJOR);
static_assert(kFFmpegSonames[1].starts_with("libswscale.") &&
              sonameMajor(kFFmpegSonames[1]) == LIBSWSCALE_VERSION_MAJOR);
static_assert(kFFmpegSonames[2].starts_with("libavcodec.") &&
              sonameMajor(kFFmpegSonames[2]) == LIBAVCODEC_VERSION_MAJOR);
static_assert(kFFmpegSonames[3].starts_with("libavformat.") &&
              sonameMajor(kFFmpegSonames[3]) == LIBAVFORMAT_VERSION_MAJOR);

} // namespace

std::vector<std::string> ffmpegSonames() {
    return {kFFmpegSonames.begin(), kFFmpegSonames.end()};
}

FFmpegLoad loadFFmpeg(const std::vector<std::string>& sonames) {
    // The handles are never closed: FFmpeg stays loaded for the rest of the run.
    std::vector<void*> handles;
    for (const std::string& soname : sonames) {
        void* handle = ::dlopen(soname.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (!handle) {
            const char* reason = ::dlerror();
            return {{},
                    "ビデオを再生するためのライブラリ \"" + soname + "\" を読み込めません。" +
                        (reason ? reason : "")};
        }
        handles.push_back(handle);
    }
    const auto find = [&](const char* name) -> void* {
        for (void* handle : handles)
            if (void* symbol = ::dlsym(handle, name))
                return symbol;
        return nullptr;
    };
    FFmpegLoad loaded;
#define KT_FFMPEG_RESOLVE(name)                                                                              \
    loaded.functions.name = reinterpret_cast<decltype(&::name)>(find(#name));                                \
    if (!loaded.functions.name && loaded.missing.empty())                                                    \
        loaded.missing = "ビデオを再生するためのライブラリに関数 \"" #name "\" がありません。";
    KT_FFMPEG_FUNCTIONS(KT_FFMPEG_RESOLVE)
#undef KT_FFMPEG_RESOLVE
    return loaded;
}

namespace {

const FFmpegLoad& loadedOnce() {
    static const FFmpegLoad loaded = loadFFmpeg(ffmpegSonames()); // thread-safe, and done once
    return loaded;
}

} // namespace

const FFmpegLibrary& ffmpeg() {
    const FFmpegLoad& loaded = loadedOnce();
    if (!loaded.missing.empty())
        throw MediaError(ErrorCode::LibraryMissing, loaded.missing);
    return loaded.functions;
}

void preloadFFmpeg() noexcept {
    try {
        loadedOnce();
    } catch (...) {
        // Reported by the first ffmpeg() that needs the libraries.
    }
}

} // namespace playback
