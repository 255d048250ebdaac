#include "practice/Placement.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "practice/Curve.h"

namespace practice {

namespace {

constexpr int kPointsPerStroke = 24;

} // namespace

std::vector<QPointF> Placement::map(std::span<const QPointF> points) const {
    std::vector<QPointF> out;
    out.reserve(points.size());
    for (const QPointF& p : points)
        out.push_back(map(p));
    return out;
}

namespace {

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
    QPointF shift = drawnMean - placement.map(modelMean);
    const double reach = std::hypot(shift.x(), shift.y());
    if (!std::isfinite(reach))
        return {};
    if (reach > limits.farthest)
        shift *= limits.farthest / reach;
    placement.shift = shift;
    return placement;
}

} // namespace

Placement fitPlacement(std::span<const StrokePair> pairs, const PlacementLimits& limits) {
    std::vector<QPointF> model, drawn;
    std::vector<std::vector<QPointF>> drawnStrokes;
    std::vector<std::size_t> firstOf;
    for (const StrokePair& pair : pairs) {
        if (pair.model.size() < 2 || pair.drawn.size() < 2)
            continue;
        const std::vector<QPointF> m = resample(pair.model, kPointsPerStroke);
        const std::vector<QPointF> d = resample(pair.drawn, kPointsPerStroke);
        firstOf.push_back(model.size());
        model.insert(model.end(), m.begin(), m.end());
        drawn.insert(drawn.end(), d.begin(), d.end());
        drawnStrokes.push_back(resample(pair.drawn, 2 * kPointsPerStroke));
    }
    if (model.empty())
        return {};
    // Point for point along each stroke first; then each model point with the drawn point nearest to where
    // the fit puts it, twice: a stroke begun late or stopped short is not laid on the model's ends.
    Placement placement = fitPairs(model, drawn, limits);
    for (int round = 0; round < 2; ++round) {
        for (std::size_t s = 0; s < drawnStrokes.size(); ++s) {
            for (std::size_t i = firstOf[s]; i < firstOf[s] + kPointsPerStroke; ++i) {
                const QPointF at = placement.map(model[i]);
                double best = std::numeric_limits<double>::infinity();
                for (const QPointF& d : drawnStrokes[s]) {
                    const double dd = QPointF::dotProduct(d - at, d - at);
                    if (dd < best)
                        best = dd, drawn[i] = d;
                }
            }
        }
        placement = fitPairs(model, drawn, limits);
    }
    return placement;
}

} // namespace practice
