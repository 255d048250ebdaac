#pragma once
// Draws a character at one moment of its writing into any QPainter (a QImage, a widget, a QPdfWriter) and any
// target rectangle. Everything is drawn as vector paths (fills clipped to the glyph by QPainterPath), so PDF
// output stays vectors; nothing is rasterised by the renderer itself.
//
// The writing box (109 units) is fitted into the target rectangle as the largest centred square.
//
// Usage, a frame of an animation:
//     const strokes::Character& c = strokes::StrokeLibrary::builtIn().character(u'あ');
//     strokes::Timeline timeline(c);
//     strokes::drawCharacter(painter, QRectF(192, 40, 640, 640), c, timeline.at(seconds));
// Stroke 2 (0-based) half drawn, earlier strokes in ink, no numbers:
//     strokes::Style style; style.numbers = false;
//     strokes::drawCharacter(painter, box, c, strokes::partway(c, 2, 0.5), style);
// Only stroke k's ink, in a colour of your choice (a practice view's model stroke, a sheet's hint):
//     strokes::drawShare(painter, box, c, k, QColor(...));
//
// The painter's state (pen, brush, clip, transform, hints) is saved and restored by every call; antialiasing
// is switched on for the duration of the call.

#include <QColor>
#include <QPainter>
#include <QRectF>
#include <QTransform>

#include "strokes/Character.h"
#include "strokes/Timeline.h"

namespace strokes {

class StrokeLibrary;

struct Style {
    // Colours: warm paper, a faint red writing-sheet guide, neutral grey for the goal, near-black ink, an
    // orange highlight for the stroke being drawn; its number on a deeper orange, finished strokes' on blue,
    // both dark enough for a white numeral (at least 4.5:1); the pen tip white, ringed in deep orange.
    QColor paper{0xFA, 0xF8, 0xF2};
    QColor guide{0xF0, 0xCB, 0xC0};
    QColor pale{0xD9, 0xD9, 0xD9};
    QColor ink{0x26, 0x28, 0x33};
    QColor highlight{0xE8, 0x55, 0x2F};
    QColor numberCurrent{0xC0, 0x3C, 0x12};
    QColor numberDone{0x2F, 0x66, 0xAD};
    QColor numberText{0xFF, 0xFF, 0xFF};
    QColor penTipFill{0xFF, 0xFF, 0xFF};
    QColor penTipRing{0xB0, 0x36, 0x10};

    bool fillPaper = false; // fill the square of the box with the paper colour first
    bool writingBox = true; // the box's border and its dashed cross (jūji)
    bool paleGlyph = true;  // the whole glyph in the pale colour, under the ink
    bool numbers = true;    // the stroke numbers the moment shows
    bool penTip = true;     // the pen tip, while the pen is down

    // Where the number digits come from; nullptr: StrokeLibrary::builtIn().
    const StrokeLibrary* digits = nullptr;
};

// The map from box units to the target: the largest square centred in `target`.
QTransform boxToTarget(const QRectF& target);

// The moment at which strokes 0..k-1 are done and stroke k is drawn up to `fraction` (0..1) of its length,
// pen down, numbers 1..k+1 shown. partwayLength() takes an arc length in box units instead.
Moment partway(const Character& character, int k, double fraction);
Moment partwayLength(const Character& character, int k, double arcLength);
// The finished character with all its numbers.
Moment finished(const Character& character);

// Draws the writing box with its border and dashed cross (and the paper, if style.fillPaper).
void drawWritingBox(QPainter& painter, const QRectF& target, const Style& style = {});

// Draws the character at `moment`: the writing box (per style), the pale glyph, finished strokes in ink,
// the current stroke revealed up to the pen in the highlight colour, the pen tip and the numbers. Once
// every stroke is done, the ink is the glyph itself.
void drawCharacter(QPainter& painter, const QRectF& target, const Character& character, const Moment& moment,
                   const Style& style = {});

// Fills only stroke k's share of the ink (Character::share) with `brush`.
void drawShare(QPainter& painter, const QRectF& target, const Character& character, int k,
               const QBrush& brush);

// Fills `character`'s ink, the form the clips teach, with `brush`: the writing box fitted into `target` as
// in drawCharacter, nothing else (a list's label drawn in place of a font's glyph).
void drawTaughtForm(QPainter& painter, const QRectF& target, const Character& character, const QBrush& brush);

// Draws stroke k's number: a disc of `disc` colour at the stroke's number position, with the digit in
// style.numberText; `scale` 0..1 shrinks it about its centre (a number popping up).
void drawNumber(QPainter& painter, const QRectF& target, const Character& character, int k,
                const QColor& disc, const Style& style = {}, double scale = 1);

} // namespace strokes
