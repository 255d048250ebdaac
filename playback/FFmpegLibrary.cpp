#include "playback/FFmpegLibrary.h"

#include <string>
#include <vector>

extern "C" {
#include <libavcodec/version.h>
#include <libavformat/version.h>
#include <libavutil/version.h>
#include <libswscale/version.h>
}

#include <dlfcn.h>

#include "playback/MediaError.h"
#include "playback/Preload.h"

namespace playback {

std::vector<std::string> ffmpegSonames() {
    // The versions the program was built against, so an incompatible FFmpeg is never taken.
    return {"libavutil.so." + std::to_string(LIBAVUTIL_VERSION_MAJOR),
            "libswscale.so." + std::to_string(LIBSWSCALE_VERSION_MAJOR),
            "libavcodec.so." + std::to_string(LIBAVCODEC_VERSION_MAJOR),
            "libavformat.so." + std::to_string(LIBAVFORMAT_VERSION_MAJOR)};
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
