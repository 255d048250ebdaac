#include "playback/FFmpegLibrary.h"

#include <array>
#include <mutex>
#include <string>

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

namespace {

// The sonames of the versions the program was built against, so an incompatible FFmpeg is never taken.
std::array<std::string, 4> librarySonames() {
    return {"libavutil.so." + std::to_string(LIBAVUTIL_VERSION_MAJOR),
            "libswscale.so." + std::to_string(LIBSWSCALE_VERSION_MAJOR),
            "libavcodec.so." + std::to_string(LIBAVCODEC_VERSION_MAJOR),
            "libavformat.so." + std::to_string(LIBAVFORMAT_VERSION_MAJOR)};
}

struct Loaded {
    FFmpegLibrary functions;
    bool complete = false;
};

Loaded load() {
    // The handles are never closed: FFmpeg stays loaded for the rest of the run.
    std::array<void*, 4> handles{};
    const auto sonames = librarySonames();
    for (std::size_t i = 0; i < handles.size(); ++i)
        if (!(handles[i] = ::dlopen(sonames[i].c_str(), RTLD_NOW | RTLD_LOCAL)))
            return {};
    const auto find = [&](const char* name) -> void* {
        for (void* handle : handles)
            if (void* symbol = ::dlsym(handle, name))
                return symbol;
        return nullptr;
    };
    Loaded loaded;
    bool complete = true;
#define KT_FFMPEG_RESOLVE(name)                                                                              \
    loaded.functions.name = reinterpret_cast<decltype(&::name)>(find(#name));                                \
    complete = complete && loaded.functions.name != nullptr;
    KT_FFMPEG_FUNCTIONS(KT_FFMPEG_RESOLVE)
#undef KT_FFMPEG_RESOLVE
    loaded.complete = complete;
    return loaded;
}

const Loaded& loadedOnce() {
    static const Loaded loaded = load(); // thread-safe, and done once
    return loaded;
}

} // namespace

const FFmpegLibrary& ffmpeg() {
    const Loaded& loaded = loadedOnce();
    if (!loaded.complete)
        throw MediaError(ErrorCode::NoDecoder);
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
