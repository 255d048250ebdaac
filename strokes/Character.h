#pragma once
// A character as the program teaches it: the glyph that is its ink, and for each stroke, in writing order,
// the path the pen takes inside that ink, how the stroke ends and where its number stands.
//
// Coordinates are those of the writing box: 109 x 109 units (KanjiVG's box), y pointing down. The font's em
// square maps onto the box. Renderer.h maps the box onto any target rectangle.
//
// How the ink is shared among the strokes: stroke k's sweep is the union of discs of radius revealRadius()
// centred on its pen path; what it reveals is the glyph inside that sweep, less any piece of it that the pen
// path does not touch (a sliver of a neighbouring stroke that the discs graze), and less what lies in another
// stroke's own band but outside stroke k's (ownBand()): the sweep's radius is one figure for the character,
// so a thin stroke's sweep would otherwise carry stubs of a thicker stroke that crosses it. Its share is
// what it reveals and strokes 0..k-1 do not. So every part of the glyph belongs to at most one stroke (the
// first whose pen comes near it), and a crossing shows with the stroke that reaches it first.
//
// Objects are immutable values; all functions are const and may be called from any thread.

#include <cstdint>
#include <memory>
#include <vector>

#include <QPainterPath>
#include <QPointF>
#include <QPolygonF>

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
    // Where stroke k's own ink is, as opposed to where its pen merely comes near: the middle of its ink
    // swept with the ink's half-width (and a small margin), both measured across the pen path every half
    // unit; where another stroke crosses, they carry over from either side of the crossing.
    QPainterPath ownBand(int k) const;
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
    // What stroke k leaves to the others: later strokes' bands with their joins outside its own band, and
    // earlier strokes' bands with their joins outside its own with its joins (a join's swelling goes with
    // the later stroke; ink in a stroke's own band always stays with it).
    const QPainterPath& leftToOthers(int k) const;
    // Across stroke k's path at even steps from its start to its end: how far the middle of its ink lies
    // to the left of the path, and the ink's half-width there.
    struct Across {
        double shift, half;
    };
    // With Joins::LeftOut, the figures also carry over the ink's swelling next to a crossing.
    enum class Joins { LeftOut, Kept };
    std::vector<Across> inkAcross(int k, const QList<QPolygonF>& outline, Joins joins) const;
    QPainterPath bandAlong(int k, const std::vector<Across>& across, double margin) const;

    struct Cache; // the whole strokes' reveals and bands, filled on first use (shared by copies; thread-safe)
    std::shared_ptr<Cache> m_cache;
};

} // namespace strokes
