#pragma once
// A character as the program teaches it: the glyph that is its ink, and for each stroke, in writing order,
// the path the pen takes inside that ink, how the stroke ends and where its number stands.
//
// Coordinates are those of the writing box: 109 x 109 units (KanjiVG's box), y pointing down. The font's em
// square maps onto the box. Renderer.h maps the box onto any target rectangle.
//
// How the ink is shared among the strokes: each stroke's ink is its own band, the glyph inside a ribbon along
// its pen path as wide as the ink is there, measured across the path every half unit; where another stroke
// crosses or joins, the width carries straight over from either side. So a finished stroke never shows the
// swelling of a crossing that a later stroke makes. While a stroke is drawn, what shows is the part of its
// band behind the pen, cut square across at the pen: ink past a turn or across a crossing waits for the pen.
// What no band holds (the swellings where strokes join) comes with the finished character, which is the
// glyph itself.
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

// One cross-section of a stroke's own band: at arc length `arc` along the pen path, the middle of the ink
// (`centre`), the path's heading there (`tangent`, unit; at a corner of the path, the heading leaving it) and
// the ink's half-width across it (`half`, with a small margin).
struct Section {
    double arc;
    QPointF centre;
    QPointF tangent;
    double half;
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

    // The widest a stroke's band may be: the half-width and a little more, so that the ink's uneven edges
    // are covered.
    double revealRadius() const { return m_halfWidth + kRevealMargin; }
    static constexpr double kRevealMargin = 0.65;

    // Stroke k's own band (see above), whole, with round ends, as a vector outline.
    QPainterPath ownBand(int k) const;
    // The cross-sections of stroke k's own band, from its start to its end (at least two); computed once.
    const std::vector<Section>& sections(int k) const;
    // What stroke k shows when its pen has come `upTo` along its path: the glyph inside its band behind the
    // pen, less any piece the pen path does not touch (a sliver of a neighbouring stroke that the band's
    // margin grazes), as a vector outline. The whole stroke's is computed once and kept.
    QPainterPath reveal(int k, double upTo) const;
    // Stroke k's share of the glyph, for drawing one stroke alone: its whole reveal with the swellings that
    // go with it, less what earlier strokes' shares hold; the shares together are the glyph. Computed once.
    const QPainterPath& share(int k) const;

private:
    char16_t m_character;
    QPainterPath m_glyph;
    std::vector<Stroke> m_strokes;
    double m_halfWidth;
    bool m_ownPen;
    // Across stroke k's path at even steps from its start to its end: how far the middle of its ink lies
    // to the left of the path, and the ink's half-width there, carried over crossings.
    // `bridged`: that side's edge lies between two measured places, over a crossing (left, right).
    struct Across {
        double shift, half;
        bool bridged[2] = {false, false};
    };
    std::vector<Across> inkAcross(int k, const QList<QPolygonF>& outline) const;
    // Whether another stroke's ink, or stroke k's own further along its path, touches its ink at `at`.
    enum class Crossed { No, ByAnother, ByItself };
    Crossed crossedAt(int k, double at) const;
    // Everything within revealRadius() of stroke k's path.
    QPainterPath reach(int k) const;

    struct Cache; // sections, whole strokes' reveals and shares, filled on first use (shared by copies;
                  // thread-safe)
    std::shared_ptr<Cache> m_cache;
};

} // namespace strokes
