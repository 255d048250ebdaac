#include "strokes/NumberPlacement.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>
#include <optional>

#include <QImage>
#include <QPainter>

#include "strokes/Character.h"
#include "strokes/Polyline.h"

namespace strokes {

namespace {

constexpr int kPixelsPerUnit = 6;
// The farthest a number is looked for from its start, and the widest turn from straight behind the start
// that still counts as the side the pen comes from.
constexpr double kFarthest = 22;
constexpr double kBehind = std::numbers::pi / 2;
constexpr double kTurnCost = 2; // box units per radian
constexpr int kSide = static_cast<int>(kBoxSize) * kPixelsPerUnit;

// Distance in box units from each pixel of the box to the nearest ink, by a two-pass chamfer transform.
class InkDistance {
public:
    explicit InkDistance(const QPainterPath& glyph) : m_d(static_cast<std::size_t>(kSide * kSide)) {
        QImage mask(kSide, kSide, QImage::Format_Grayscale8);
        mask.fill(0);
        {
            QPainter p(&mask);
            p.setRenderHint(QPainter::Antialiasing);
            p.scale(kPixelsPerUnit, kPixelsPerUnit);
            p.fillPath(glyph, Qt::white);
        }
        constexpr float kFar = 1e9f;
        for (int y = 0; y < kSide; ++y)
            for (int x = 0; x < kSide; ++x)
                at(x, y) = mask.constScanLine(y)[x] > 0 ? 0.0f : kFar;
        const float a = 1.0f, b = std::numbers::sqrt2_v<float>;
        for (int y = 0; y < kSide; ++y)
            for (int x = 0; x < kSide; ++x) {
                float& d = at(x, y);
                if (x > 0)
                    d = std::min(d, at(x - 1, y) + a);
                if (y > 0) {
                    d = std::min(d, at(x, y - 1) + a);
                    if (x > 0)
                        d = std::min(d, at(x - 1, y - 1) + b);
                    if (x + 1 < kSide)
                        d = std::min(d, at(x + 1, y - 1) + b);
                }
            }
        for (int y = kSide - 1; y >= 0; --y)
            for (int x = kSide - 1; x >= 0; --x) {
                float& d = at(x, y);
                if (x + 1 < kSide)
                    d = std::min(d, at(x + 1, y) + a);
                if (y + 1 < kSide) {
                    d = std::min(d, at(x, y + 1) + a);
                    if (x + 1 < kSide)
                        d = std::min(d, at(x + 1, y + 1) + b);
                    if (x > 0)
                        d = std::min(d, at(x - 1, y + 1) + b);
                }
            }
    }

    double operator()(QPointF p) const {
        const int x = std::clamp(static_cast<int>(p.x() * kPixelsPerUnit), 0, kSide - 1);
        const int y = std::clamp(static_cast<int>(p.y() * kPixelsPerUnit), 0, kSide - 1);
        return m_d[static_cast<std::size_t>(y * kSide + x)] / kPixelsPerUnit - 0.5 / kPixelsPerUnit;
    }

private:
    float& at(int x, int y) { return m_d[static_cast<std::size_t>(y * kSide + x)]; }
    std::vector<float> m_d;
};

QPointF direction(const std::vector<QPointF>& path) {
    // The pen's first heading, over its first few units.
    for (const QPointF& p : path) {
        const QPointF d = p - path.front();
        const double n = std::hypot(d.x(), d.y());
        if (n >= 3)
            return d / n;
    }
    const QPointF d = path.back() - path.front();
    const double n = std::hypot(d.x(), d.y());
    return n > 0 ? d / n : QPointF(1, 1) / std::numbers::sqrt2;
}

} // namespace

std::vector<QPointF> placeNumbers(const QPainterPath& glyph,
                                  const std::vector<std::vector<QPointF>>& penPaths) {
    const InkDistance inkDistance(glyph);
    const double fromInk = kNumberRadius + kNumberClearance;
    const double fromNumber = 2 * kNumberRadius + kNumberGap;
    const double margin = kNumberRadius + 0.8;

    struct Candidate {
        double score, angle, dist;
    };
    std::vector<Candidate> candidates;
    for (double dist = 2; dist <= kFarthest; dist += 0.5)
        for (int k = 0; k < 72; ++k) {
            const double turn = ((k + 1) / 2) * (std::numbers::pi / 36);
            candidates.push_back({turn * 4 + 0.6 * dist, (k % 2 ? 1 : -1) * turn, dist});
        }
    std::stable_sort(candidates.begin(), candidates.end(),
                     [](const Candidate& a, const Candidate& b) { return a.score < b.score; });

    std::vector<Polyline> paths;
    for (const std::vector<QPointF>& path : penPaths)
        paths.emplace_back(path.size() == 1 ? std::vector<QPointF>{path[0], path[0]} : path);
    std::vector<QPointF> placed;
    for (std::size_t k = 0; k < penPaths.size(); ++k) {
        const std::vector<QPointF>& path = penPaths[k];
        const QPointF start = path.front();
        const QPointF behind = -direction(path);
        const double behindAngle = std::atan2(behind.y(), behind.x());
        QPointF best = start;
        double bestFault = std::numeric_limits<double>::infinity();
        // The first place without a fault, in the order of the candidates; then, behind the start, any
        // nearer place without one (a turn away from straight behind counting as a little farther), never
        // farther from the start than the first.
        std::optional<double> nearest;
        double firstDist = kFarthest;
        auto cost = [](const Candidate& cand) { return cand.dist + kTurnCost * std::abs(cand.angle); };
        for (const Candidate& cand : candidates) {
            if (bestFault <= 0 &&
                (std::abs(cand.angle) > kBehind || cand.dist > firstDist || cost(cand) >= *nearest))
                continue;
            const double angle = behindAngle + cand.angle;
            const QPointF c = start + QPointF(std::cos(angle), std::sin(angle)) * cand.dist;
            double fault = std::max(0.0, fromInk - inkDistance(c));
            for (const QPointF& other : placed)
                fault += std::max(0.0, fromNumber - std::hypot(c.x() - other.x(), c.y() - other.y()));
            fault += std::max(0.0, margin - std::min({c.x(), c.y(), kBoxSize - c.x(), kBoxSize - c.y()}));
            // Nearer its own start than any other stroke, so that it labels the stroke it belongs to (than
            // the other's start only, where this stroke sets off on the other's path).
            const double own = distance(c, start);
            for (std::size_t j = 0; j < paths.size(); ++j) {
                if (j == k || distance(start, paths[j].start()) < kSameStart)
                    continue; // from one point, numbers are told apart by the pen's heading
                const double other = paths[j].distanceTo(start) < kOnAnotherPath
                                         ? distance(c, paths[j].start())
                                         : std::min(distance(c, paths[j].start()), paths[j].distanceTo(c));
                fault += std::max(0.0, own + kNumberLead - other);
                // Never across another stroke from its own start (よ's bar sets off from the upright).
                const double crossing = firstCrossing(start, c, paths[j]);
                if (crossing > kStartClear)
                    fault += 4 * kNumberRadius;
            }
            if (bestFault <= 0) {
                if (fault <= 0) {
                    best = c;
                    nearest = cost(cand);
                }
            } else if (fault < bestFault - 1e-9) {
                bestFault = fault;
                best = c;
                firstDist = cand.dist;
                if (fault <= 0)
                    nearest = std::abs(cand.angle) <= kBehind ? cost(cand)
                                                              : std::numeric_limits<double>::infinity();
            }
        }
        placed.push_back(best);
    }
    return placed;
}

} // namespace strokes
