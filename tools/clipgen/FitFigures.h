#pragma once
// The fit figures of a stroke file, measured as the clips show the characters (a 640-pixel writing box): how
// well the finished ink matches the glyph, how far each stroke's share reaches from its pen path, how far a
// pen path strays off the ink, and how close two numbers come.

#include <string>

#include "strokes/StrokeLibrary.h"

namespace clipgen {

// One line per character and a last line with the worst of each figure.
std::string fitFigures(const strokes::StrokeLibrary& library);

} // namespace clipgen
