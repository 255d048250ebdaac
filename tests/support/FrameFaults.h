#pragma once
// What a child sees while a character is written, measured on the renderer's frames at panel size (the
// clip's 640-pixel writing box shown at half size: 320 pixels), every frame of the clip's 30 fps grid: ink
// that no finished stroke's own band holds (a knob), ink of the stroke being drawn ahead of its pen or
// outside its band (a tooth, a lump, a blob), a pen tip wider than the end it is drawing, and the finished
// frame against the glyph. The numbers are measured on the character's data.
//
// A stroke's band and how far along its path each of its pixels lies come from its cross-sections
// (Character::sections): a pixel is reached when the pen passes the section across it, so the band is cut
// square at the pen.
//
// For the stroke-order tests and the figures in docs/strokes/. Any thread; each call is independent.

#include <QColor>
#include <QString>

#include "strokes/Character.h"
#include "strokes/StrokeLibrary.h"

namespace framefaults {

inline constexpr int kPanelBox = 320;

struct FrameFigures {
    int frames = 0;        // distinct pictures measured
    double knob = 0;       // px: farthest ink of a finished stroke from every finished stroke's band
    double tooth = 0;      // px: farthest shown ink of the current stroke ahead of its pen along its path, or
                           // outside its band
    double toothDepth = 0; // px: the same pixels' distance from the part of the band behind the pen (how big
                           // the tooth looks)
    double tipExcess = -1e9; // px: widest pen tip minus the band's width under it, in the last tenth of a
                             // sweep or a flick (-1e9: the character has neither)
    double lastIou = 0;      // the finished frame's ink against the glyph drawn alone
    QString knobAt, toothAt, tipAt; // where the worst of each was ("stroke 2 at 41 %")
};

// Every frame of `character`'s clip timing; `digits` gives the stroke numbers' digits.
FrameFigures measureFrames(const strokes::Character& character, const strokes::StrokeLibrary& digits);

struct NumberFigures {
    double farthest = 0;    // px: the largest distance from a number's disc centre to its own stroke's start
    double worstLead = 1e9; // px: the smallest margin by which a disc is nearer its own start than any other
                            // stroke's start or path (negative: another stroke is nearer); for a stroke that
                            // sets off on another's path, than that stroke's start
                            // (strokes::kOnAnotherPath); -1 for a disc across another stroke's path from its
                            // own start
    double inkGap = 1e9;    // px: the smallest gap between a disc and the ink (negative: on the ink)
    double discGap = 1e9;   // px: the smallest gap between two discs
    QString leadAt;         // the number with the smallest lead
};

NumberFigures measureNumbers(const strokes::Character& character);

// WCAG contrast ratio of two opaque colours (1 to 21).
double contrast(const QColor& a, const QColor& b);

} // namespace framefaults
