#pragma once
// A character as the program teaches it: the glyph that is its ink, and for each stroke, in writing order,
// the path the pen takes inside that ink, how the stroke ends and where its number stands.
//
// Coordinates are those of the writing box: 109 x 109 units (KanjiVG's box), y pointing down. The font's em
// square maps onto the box. Renderer.h maps the box onto any target rectangle.
//
// How the ink is shared among the strokes: stroke k's sweep is the union of discs of radius revealRadius()
// centred on its pen path; what it reveals is the glyph inside that sweep, less any piece of it that the pen
// path does not touch (a sliver of a neighbouring stroke that the discs graze). Its share is what it reveals
// and strokes 0..k-1 do not. So every part of the glyph belongs to at most one stroke (the first whose pen
// comes near it), and a crossing shows with the stroke that reaches it first.
//
// Objects are immutable values; all functions are const and may be called from any thread.

#include <cstdint>
#include <memory>
#include <vector>

#include <QPainterPath>
#include <QPointF>

#include "strokes/Polyline.h"

namespace strokes {

inline constexpr double kBoxSize = 109;

// The radius of a stroke number's disc, in box units (the renderer draws numbers at this size).
inline constexpr double kNumberRadius = 3.9;

// How a stroke ends, as it is taught: a firm stop (tome), a flick up and out (hane), a tapering sweep
// (harai).
enum class EndKind : std::uint8_t { Stop = 0, Flick = 1, Sweep = 2 };

// One stroke: its pen path (a polyline of at least two points, possibly of zero length for a dot) with arc
// lengths, its end kind and the centre of its number's disc.
class Stroke : public Polyline {
public:
    // Throws std::invalid_argument for fewer than two points.
    Stroke(std::vector<QPointF> penPath, EndKind endKind, QPointF numberAt);

    const std::vector<QPointF>& penPath() const { return points(); }
    EndKind endKind() const { return m_endKind; }
    QPointF numberAt() const { return m_numberAt; }

private:
    EndKind m_endKind;
    QPointF m_numberAt;
};

class Character {
public:
    // `halfWidth`: the ink's stroke half-width (95th percentile), in box units. `ownPen`: the glyph was drawn
    // from our own centre-lines rather than taken from the font. Throws std::invalid_argument for no strokes.
    Character(char16_t character, QPainterPath glyph, std::vector<Stroke> strokes, double halfWidth,
              bool ownPen);

    char16_t character() const { return m_character; }
    // The whole ink of the character, in box units (winding fill).
    const QPainterPath& glyph() const { return m_glyph; }
    const std::vector<Stroke>& strokes() const { return m_strokes; }
    int strokeCount() const { return static_cast<int>(m_strokes.size()); }
    const Stroke& stroke(int k) const { return m_strokes.at(static_cast<std::size_t>(k)); }
    double halfWidth() const { return m_halfWidth; }
    bool ownPen() const { return m_ownPen; }

    // The radius of the discs that reveal the ink: the half-width and a little more, so that the ink's
    // uneven edges are covered.
    double revealRadius() const { return m_halfWidth + kRevealMargin; }
    static constexpr double kRevealMargin = 0.65;

    // Stroke k's sweep up to arc length `upTo` (clamped to the stroke): the union of discs along its pen
    // path.
    QPainterPath sweep(int k, double upTo) const;
    // What stroke k reveals when its pen has come `upTo` along its path (see above), as a vector outline.
    // The whole stroke's is computed once and kept.
    QPainterPath reveal(int k, double upTo) const;
    // Stroke k's share of the glyph (see above), as a vector outline.
    QPainterPath share(int k) const;

private:
    char16_t m_character;
    QPainterPath m_glyph;
    std::vector<Stroke> m_strokes;
    double m_halfWidth;
    bool m_ownPen;
    struct Cache; // the whole strokes' reveals, filled on first use (shared by copies; thread-safe)
    std::shared_ptr<Cache> m_cache;
};

} // namespace strokes
