#pragma once
// Loads the video libraries ahead of the first clip (see FFmpegLibrary.h), for a program that knows it
// will play soon. Cheap to call again; a failure is reported by the first open instead.

namespace playback {

void preloadFFmpeg() noexcept;

} // namespace playback
