#include "playback/FFmpegLibrary.h"

#include <array>
#include <mutex>
#include <string>
#include <string_view>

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

struct Loaded {
    FFmpegLibrary functions;
    bool complete = false;
};

Loaded load() {
    // The handles are never closed: FFmpeg stays loaded for the rest of the run.
    std::array<void*, kFFmpegSonames.size()> handles{};
    for (std::size_t i = 0; i < handles.size(); ++i)
        if (!(handles[i] = ::dlopen(std::string(kFFmpegSonames[i]).c_str(), RTLD_NOW | RTLD_LOCAL)))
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
