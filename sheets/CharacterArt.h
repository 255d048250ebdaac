#pragma once
// What a practice sheet needs from whatever draws a character: how many strokes it has, and the character
// drawn into a square box at any scale, as vectors, with some of its strokes in given colours.
//
// The sheet owns the box and its guide; the art draws only the character (and its stroke numbers) and places
// it inside the box exactly as the stroke library places it in its own writing box.

#include <QColor>
#include <QRectF>

class QPainter;

namespace sheets {

// How one character is drawn in a box.
struct Look {
    int strokes = 0;      // strokes 1..strokes are drawn, in writing order; 0 draws nothing
    QColor ink;           // the colour of strokes 1..strokes-1
    QColor current;       // the colour of stroke `strokes` (the same as ink unless it is to stand out)
    bool numbers = false; // each drawn stroke's number at its start
};

class CharacterArt {
public:
    virtual ~CharacterArt() = default;

    // The number of strokes of `character`, a catalogue character. At least 1.
    virtual int strokeCount(char16_t character) const = 0;

    // Draws `character` as `look` into the square `box` (painter coordinates). Leaves the painter's state as
    // it found it. Throws std::invalid_argument for a character it does not know.
    virtual void draw(QPainter& painter, char16_t character, const QRectF& box, const Look& look) const = 0;
};

} // namespace sheets
