#include "practice/Placement.h"

#include <algorithm>
#include <cmath>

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

Placement fitPlacement(std::span<const StrokePair> pairs, const PlacementLimits& limits) {
    std::vector<QPointF> model, drawn;
    for (const StrokePair& pair : pairs) {
        if (pair.model.size() < 2 || pair.drawn.size() < 2)
            continue;
        const std::vector<QPointF> m = resample(pair.model, kPointsPerStroke);
        const std::vector<QPointF> d = resample(pair.drawn, kPointsPerStroke);
        model.insert(model.end(), m.begin(), m.end());
        drawn.insert(drawn.end(), d.begin(), d.end());
    }
    Placement placement;
    if (model.empty())
        return placement;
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

} // namespace practice
