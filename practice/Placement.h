#pragma once
// Where and how large a child writes a character in an empty box: a scale and a shift that lay the model's
// strokes on the child's. With no model to copy, a character drawn a little small or off-centre is right as
// long as its strokes sit right against each other, so later strokes are checked against the model placed
// as the earlier ones were.
//
// Plain values and pure functions (writing-box units); they never throw.

#include <span>
#include <vector>

#include <QPointF>

namespace practice {

struct Placement {
    double scale = 1;
    QPointF shift; // where the box's middle went, less the middle itself

    // The model's point `p` (box units) where this placement puts it: scaled about the box's middle.
    QPointF map(QPointF p) const { return kMiddle + (p - kMiddle) * scale + shift; }
    std::vector<QPointF> map(std::span<const QPointF> points) const;

    static constexpr QPointF kMiddle{0.5, 0.5};
};

// How far a child's character may sit from the model's place and size, and still be fitted.
struct PlacementLimits {
    double smallest = 0.55; // scale
    double largest = 1.45;
    double farthest = 0.2; // shift, box units
    // How far a later stroke may sit from where the fit puts it, with one stroke placed (less with more:
    // divided by the square root of their number).
    double leeway = 0.06;
    double leewayPerSize = 0.6; // ...and never more than this share of the stroke's size
};

// One stroke of the model and the child's stroke laid on it.
struct StrokePair {
    std::span<const QPointF> model;
    std::span<const QPointF> drawn;
    int stroke = -1; // which stroke of the character it is (0-based), where known
};

// The placement that lays the model strokes closest onto the drawn ones (least squares over evenly spaced
// points along each), kept within `limits`. With no pairs, or strokes of no extent, the model's own place.
Placement fitPlacement(std::span<const StrokePair> pairs, const PlacementLimits& limits = {});

} // namespace practice
