#pragma once
// A character's strokes in writing order, read from the KanjiVG package (dist/main/<5-digit hex>.svg), with
// our own corrections where KanjiVG's form differs from what first-grade children are taught.
//
// Coordinates are KanjiVG's: a 109 x 109 box, y pointing down.

#include <filesystem>
#include <vector>

#include "tools/clipgen/SvgPath.h"

namespace clipgen {

struct Stroke {
    Polyline centreLine;
    // Arc length from which the stroke thins towards its end: a sweep (harai) or a flick (hane). The length
    // of the centre-line if it keeps its full width to a round end.
    double taperFrom = 0;
};

// Reads the strokes of `character` from the KanjiVG package folder `kanjivg` (the folder holding dist/main).
// Throws std::runtime_error with a readable text if the file is missing or malformed, or if a stroke does not
// begin where the package's start-point list says it does.
std::vector<Stroke> loadStrokes(const std::filesystem::path& kanjivg, char16_t character);

} // namespace clipgen
