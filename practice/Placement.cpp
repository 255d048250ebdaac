#include "practice/Placement.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "practice/Curve.h"

namespace practice {

namespace {

constexpr int kPointsPerStroke = 24;
// How far along a drawn stroke (of 2 * kPointsPerStroke points) a model point's nearest point is looked for,
// either way from where it lies proportionally: a stroke begun late or stopped short by up to a quarter.
constexpr int kReach = kPointsPerStroke / 2;

} // namespace

std::vector<QPointF> Placement::map(std::span<const QPointF> points) const {
    std::vector<QPointF> out;
    out.reserve(points.size());
    for (const QPointF& p : points)
        out.push_back(map(p));
    return out;
}

namespace {

// `placement` (its scale fitted) with the shift that lays the model's point `from` on the drawn point `to`,
// within `limits`; the model's own place where that is no number.
Placement shiftedOnto(Placement placement, QPointF from, QPointF to, const PlacementLimits& limits) {
    QPointF shift = to - placement.map(from);
    const double reach = std::hypot(shift.x(), shift.y());
    if (!std::isfinite(reach))
        return {};
    if (reach > limits.farthest)
        shift *= limits.farthest / reach;
    placement.shift = shift;
    return placement;
}

// The least-squares scale and shift laying `model` on `drawn`, pair by pair, within `limits`.
Placement fitPairs(const std::vector<QPointF>& model, const std::vector<QPointF>& drawn,
                   const PlacementLimits& limits) {
    Placement placement;
    const QPointF modelMean = centroid(model), drawnMean = centroid(drawn);
    double covariance = 0, spread = 0;
    for (std::size_t i = 0; i < model.size(); ++i) {
        covariance += QPointF::dotProduct(model[i] - modelMean, drawn[i] - drawnMean);
        spread += QPointF::dotProduct(model[i] - modelMean, model[i] - modelMean);
    }
    // A dot has no size to measure: its place alone is fitted.
    if (spread > 1e-6 && std::isfinite(covariance))
        placement.scale = std::clamp(covariance / spread, limits.smallest, limits.largest);
    // With the scale fixed, the shift that lays the means on each other.
    return shiftedOnto(placement, modelMean, drawnMean, limits);
}

// The placement laying the box around `model` on the box around `drawn`: the ratio of their larger sides,
// and the centres on each other.
Placement fitBoxes(const std::vector<QPointF>& model, const std::vector<QPointF>& drawn,
                   const PlacementLimits& limits) {
    const auto boxOf = [](const std::vector<QPointF>& points) {
        QPointF low = points.front(), high = points.front();
        for (const QPointF& p : points) {
            low = {std::min(low.x(), p.x()), std::min(low.y(), p.y())};
            high = {std::max(high.x(), p.x()), std::max(high.y(), p.y())};
        }
        return std::pair{low, high};
    };
    const auto [modelLow, modelHigh] = boxOf(model);
    const auto [drawnLow, drawnHigh] = boxOf(drawn);
    const double modelSize = extentOf(model), drawnSize = extentOf(drawn);
    Placement placement;
    if (modelSize > 1e-6 && std::isfinite(drawnSize))
        placement.scale = std::clamp(drawnSize / modelSize, limits.smallest, limits.largest);
    return shiftedOnto(placement, (modelLow + modelHigh) / 2, (drawnLow + drawnHigh) / 2, limits);
}

// `placement` refined twice: each model point paired with the drawn point nearest to where the fit puts it
// (near where it lies along its stroke), and fitted again. A stroke begun late or stopped short is not laid
// on the model's ends.
Placement refined(Placement placement, const std::vector<QPointF>& model, std::vector<QPointF> drawn,
                  const std::vector<std::vector<QPointF>>& drawnStrokes, const PlacementLimits& limits) {
    for (int round = 0; round < 2; ++round) {
        for (std::size_t s = 0; s < drawnStrokes.size(); ++s) {
            const std::vector<QPointF>& along = drawnStrokes[s];
            for (int i = 0; i < kPointsPerStroke; ++i) {
                const std::size_t at = s * kPointsPerStroke + static_cast<std::size_t>(i);
                const QPointF placed = placement.map(model[at]);
                // Only near its share of the length: a winding stroke is not folded onto its other legs.
                const int from = std::max(0, 2 * i - kReach);
                const int to = std::min(static_cast<int>(along.size()) - 1, 2 * i + kReach);
                double best = std::numeric_limits<double>::infinity();
                for (int j = from; j <= to; ++j) {
                    const QPointF d = along[static_cast<std::size_t>(j)] - placed;
                    const double dd = QPointF::dotProduct(d, d);
                    if (dd < best)
                        best = dd, drawn[at] = along[static_cast<std::size_t>(j)];
                }
            }
        }
        placement = fitPairs(model, drawn, limits);
    }
    return placement;
}

// How far the placed model lies from the drawing: the mean distance from each placed model point to the
// nearest drawn point near its share of the stroke.
double gapOf(const Placement& placement, const std::vector<QPointF>& model,
             const std::vector<std::vector<QPointF>>& drawnStrokes) {
    double sum = 0;
    for (std::size_t s = 0; s < drawnStrokes.size(); ++s) {
        const std::vector<QPointF>& along = drawnStrokes[s];
        for (int i = 0; i < kPointsPerStroke; ++i) {
            const QPointF placed = placement.map(model[s * kPointsPerStroke + static_cast<std::size_t>(i)]);
            double best = std::numeric_limits<double>::infinity();
            for (int j = std::max(0, 2 * i - kReach); j <= std::min(int(along.size()) - 1, 2 * i + kReach);
                 ++j) {
                const QPointF d = along[static_cast<std::size_t>(j)] - placed;
                best = std::min(best, QPointF::dotProduct(d, d));
            }
            sum += std::sqrt(best);
        }
        // ...and from each drawn point to the nearest placed model point near its share.
        for (int j = 0; j < static_cast<int>(along.size()); ++j) {
            double best = std::numeric_limits<double>::infinity();
            for (int i = std::max(0, (j - kReach) / 2); i <= std::min(kPointsPerStroke - 1, (j + kReach) / 2);
                 ++i) {
                const QPointF d = placement.map(model[s * kPointsPerStroke + static_cast<std::size_t>(i)]) -
                                  along[static_cast<std::size_t>(j)];
                best = std::min(best, QPointF::dotProduct(d, d));
            }
            sum += std::sqrt(best);
        }
    }
    return drawnStrokes.empty() ? 0 : sum / static_cast<double>(drawnStrokes.size() * 3 * kPointsPerStroke);
}

} // namespace

Placement fitPlacement(std::span<const StrokePair> pairs, const PlacementLimits& limits) {
    std::vector<QPointF> model, drawn;
    std::vector<std::vector<QPointF>> drawnStrokes;
    for (const StrokePair& pair : pairs) {
        if (pair.model.size() < 2 || pair.drawn.size() < 2)
            continue;
        const std::vector<QPointF> m = resample(pair.model, kPointsPerStroke);
        const std::vector<QPointF> d = resample(pair.drawn, kPointsPerStroke);
        model.insert(model.end(), m.begin(), m.end());
        drawn.insert(drawn.end(), d.begin(), d.end());
        drawnStrokes.push_back(resample(pair.drawn, 2 * kPointsPerStroke));
    }
    if (model.empty())
        return {};
    // Point for point along each stroke; and, as a second guess, the box around the model's points on the
    // box around the child's: on a winding stroke (そ's zig-zag) drawn a little long or short, points paired
    // by their share of the length lie on different legs and the least-squares scale shrinks far below the
    // child's. Each guess is refined, and the one that lays the model closer on the drawing kept.
    const Placement pointForPoint =
        refined(fitPairs(model, drawn, limits), model, drawn, drawnStrokes, limits);
    const Placement byBox = refined(fitBoxes(model, drawn, limits), model, drawn, drawnStrokes, limits);
    return gapOf(byBox, model, drawnStrokes) < gapOf(pointForPoint, model, drawnStrokes) ? byBox
                                                                                         : pointForPoint;
}

} // namespace practice
