#pragma once
// Renders and encodes the stroke-order clips of catalogue entries: <output>/<clip key>.wmv.

#include <filesystem>
#include <string_view>

#include "catalogue/Catalogue.h"
#include "tools/clipgen/Animation.h"

namespace clipgen {

inline constexpr int kFramesPerSecond = 30;
inline constexpr int kQuantiser = 4;

// The animation of `entry`, from the KanjiVG package folder `kanjivg`. Throws std::runtime_error if its
// stroke data or the digits' cannot be read.
Animation animationFor(const std::filesystem::path& kanjivg, const catalogue::Entry& entry);

// Writes the clip of `entry` to `outputDir`/<key>.wmv, reading stroke data from the KanjiVG package folder
// `kanjivg`. Frames are emitted only where the picture changes; their timestamps carry the timing.
// Returns the clip's path. Throws std::runtime_error with a readable text on any failure.
std::filesystem::path writeClip(const std::filesystem::path& kanjivg, const std::filesystem::path& outputDir,
                                const catalogue::Entry& entry);

// The catalogue entry with clip key `key`. Throws std::invalid_argument naming the key if there is none.
const catalogue::Entry& entryForKey(std::string_view key);

} // namespace clipgen
