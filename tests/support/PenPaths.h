#pragma once
// The pen paths of every character in the catalogue, from the stroke library (the paths laid on the glyph
// that the clips and the practice view draw), in writing-box units (box = (0, 0)-(1, 1)): the data the stroke
// checker's tests and benchmarks run over.

#include <string>
#include <vector>

#include <QPointF>

struct CharacterPaths {
    char16_t character;
    std::string name; // the character in UTF-8, for test rows and reports
    std::vector<std::vector<QPointF>> strokes;
    std::vector<int> endKinds; // each stroke's strokes::EndKind (0 stop, 1 flick, 2 sweep)
};

// All 81 characters in list order.
const std::vector<CharacterPaths>& allPenPaths();
