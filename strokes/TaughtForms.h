#pragma once
// The forms children are taught for the characters whose order or direction they most often get wrong: for
// each stroke, the region of the writing box where it starts and where it ends, the regions it passes on the
// way in order, and for a loop the sense it turns in.
//
// Regions are the cells of a 3 x 3 grid over the writing box, numbered like a telephone keypad:
//     1 2 3
//     4 5 6
//     7 8 9

#include <string>
#include <vector>

#include "strokes/Character.h"

namespace strokes {

// The sense a loop turns in, as seen on the page; Loop: at least 3/4 of a turn either way.
enum class Turn { Any, Clockwise, Anticlockwise, Loop };

struct TaughtStroke {
    const char* starts; // the cells a start may lie in, e.g. "12"
    const char* ends;   // the cells an end may lie in
    const char* passes; // cells the path visits in this order between start and end ("" for no check)
    Turn turn;          // for a loop: the sense of its total turning (at least 3/4 of a full turn)
};

struct TaughtForm {
    char16_t character;
    std::vector<TaughtStroke> strokes;
};

// The table, in catalogue order.
const std::vector<TaughtForm>& taughtForms();

// The cell (1..9) of a point in the box.
int cellOf(QPointF point);

// Where `character` departs from `form`: one readable line per fault (empty if it keeps the form).
std::vector<std::string> departuresFrom(const TaughtForm& form, const Character& character);

} // namespace strokes
