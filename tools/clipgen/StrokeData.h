#pragma once
// A character's strokes in writing order, read from the KanjiVG package (dist/main/<5-digit hex>.svg), with
// our own corrections where KanjiVG's form differs from what first-grade children are taught.
//
// Coordinates are KanjiVG's: a 109 x 109 box, y pointing down.

#include <filesystem>
#include <vector>

#include <QPainterPath>

#include "strokes/Character.h"
#include "tools/clipgen/SvgPath.h"

namespace clipgen {

struct Stroke {
    strokes::Polyline centreLine;
    // The same line as its curves (our own pen draws along these).
    QPainterPath curve;
    // How the stroke ends: a sweep (harai) from our table, a flick (hane) where the centre-line turns sharply
    // back at its end, otherwise a stop.
    strokes::EndKind endKind = strokes::EndKind::Stop;
};

// Reads the strokes of `character` from the KanjiVG package folder `kanjivg` (the folder holding dist/main).
// Throws std::runtime_error with a readable text if the file is missing or malformed, or if a stroke does not
// begin where the package's start-point list says it does.
std::vector<Stroke> loadStrokes(const std::filesystem::path& kanjivg, char16_t character);

} // namespace clipgen
