#pragma once
// The skeleton of a glyph's ink as a graph of pixels, and the searches the fit makes on it.
//
// Coordinates are raster pixels (see Raster.h): a node is the centre of a skeleton pixel.

#include <algorithm>
#include <cmath>
#include <vector>

#include <QPointF>

#include "tools/clipgen/fit/Raster.h"

namespace clipgen::fit {

// The glyph's skeleton as a graph of pixel centres (grid pixels), with the ink's half-width at each node.
struct Skeleton {
    std::vector<QPointF> at;            // pixel centres
    std::vector<std::vector<int>> next; // 8-connected neighbours
    std::vector<double> halfWidth;      // distance to the background, less half a pixel
    std::vector<int> nodeOf;            // grid index -> node, or -1
};

// Thins `ink` to its skeleton and links the skeleton's pixels; `toBackground` is distanceTo(ink, false).
Skeleton buildSkeleton(const Grid& ink, const std::vector<float>& toBackground);

// Nearest-node queries on the skeleton through a bucket grid.
class NodeIndex {
public:
    explicit NodeIndex(const std::vector<QPointF>& nodes, int gridSize) : m_nodes(nodes) {
        m_cells = gridSize / kCell + 1;
        m_buckets.resize(std::size_t(m_cells) * m_cells);
        for (std::size_t n = 0; n < nodes.size(); ++n)
            m_buckets[bucket(nodes[n])].push_back(int(n));
    }

    // The node nearest to p among those `accept` takes, within `limit`; -1 if none.
    template <class Accept> int nearest(QPointF p, double limit, Accept accept) const {
        const int cx = std::clamp(int(p.x()) / kCell, 0, m_cells - 1);
        const int cy = std::clamp(int(p.y()) / kCell, 0, m_cells - 1);
        int best = -1;
        double bestD = limit;
        for (int ring = 0; ring < m_cells; ++ring) {
            // Everything in this ring lies at least (ring - 1) cells away.
            if ((ring - 1) * kCell > bestD)
                break;
            for (int y = cy - ring; y <= cy + ring; ++y)
                for (int x = cx - ring; x <= cx + ring; ++x) {
                    if (std::max(std::abs(x - cx), std::abs(y - cy)) != ring || x < 0 || y < 0 ||
                        x >= m_cells || y >= m_cells)
                        continue;
                    for (const int n : m_buckets[std::size_t(y) * m_cells + x]) {
                        const double d = distance(m_nodes[n], p);
                        if (d < bestD && accept(n)) {
                            bestD = d;
                            best = n;
                        }
                    }
                }
        }
        return best;
    }

    // Every node within `radius` of p.
    std::vector<int> within(QPointF p, double radius) const {
        std::vector<int> out;
        const int x0 = std::clamp(int((p.x() - radius) / kCell), 0, m_cells - 1);
        const int x1 = std::clamp(int((p.x() + radius) / kCell), 0, m_cells - 1);
        const int y0 = std::clamp(int((p.y() - radius) / kCell), 0, m_cells - 1);
        const int y1 = std::clamp(int((p.y() + radius) / kCell), 0, m_cells - 1);
        for (int y = y0; y <= y1; ++y)
            for (int x = x0; x <= x1; ++x)
                for (const int n : m_buckets[std::size_t(y) * m_cells + x])
                    if (distance(m_nodes[n], p) <= radius)
                        out.push_back(n);
        return out;
    }

private:
    static double distance(QPointF a, QPointF b) {
        return std::sqrt((a.x() - b.x()) * (a.x() - b.x()) + (a.y() - b.y()) * (a.y() - b.y()));
    }
    static constexpr int kCell = 16;
    std::size_t bucket(QPointF p) const {
        const int x = std::clamp(int(p.x()) / kCell, 0, m_cells - 1);
        const int y = std::clamp(int(p.y()) / kCell, 0, m_cells - 1);
        return std::size_t(y) * m_cells + x;
    }
    const std::vector<QPointF>& m_nodes;
    int m_cells = 0;
    std::vector<std::vector<int>> m_buckets;
};

// Shortest skeleton distances from `from`, up to `limit`, with predecessors.
struct Reach {
    std::vector<int> visited;
    std::vector<double> dist;  // by node, infinity where not reached
    std::vector<int> previous; // by node
};

// Fills `r` (sized for the skeleton's nodes) with the skeleton distances from node `from` up to `limit`.
void explore(const Skeleton& skel, int from, double limit, Reach& r);

} // namespace clipgen::fit
