#pragma once
// Encodes the stroke-order clips of catalogue entries from a stroke library: <output>/<clip key>.wmv.

#include <filesystem>
#include <string_view>

#include "catalogue/Catalogue.h"
#include "strokes/StrokeLibrary.h"

namespace clipgen {

inline constexpr int kFramesPerSecond = 30;
inline constexpr int kQuantiser = 6;
inline constexpr double kMaxClipSeconds = 9.0;

// Writes the clip of `entry` to `outputDir`/<key>.wmv, drawing the character from `library` (which also gives
// the digits of the stroke numbers). Frames are emitted only where the picture changes; their timestamps
// carry the timing. Each stroke's start time is a marker in the clip's header. Returns the clip's path.
// Throws std::runtime_error with a readable text on any failure, and if the animation is longer than
// kMaxClipSeconds.
std::filesystem::path writeClip(const strokes::StrokeLibrary& library, const std::filesystem::path& outputDir,
                                const catalogue::Entry& entry);

// The catalogue entry with clip key `key`. Throws std::invalid_argument naming the key if there is none.
const catalogue::Entry& entryForKey(std::string_view key);

} // namespace clipgen
