/*
 * Turns a glyph's ink into a graph of skeleton pixels and finds shortest distances along it.
 * buildSkeleton numbers the thinned pixels row by row, then links them through nodeOf. explore
 * runs Dijkstra's algorithm over those links and leaves distances and predecessors in a Reach that
 * can be used again.
 */
#include "tools/clipgen/fit/SkeletonGraph.h"

#include <cmath>
#include <functional>
#include <limits>
#include <queue>
#include <utility>

namespace clipgen::fit {

Skeleton buildSkeleton(const Grid& ink, const std::vector<float>& toBackground) {
    const Grid thin = skeleton(ink);
    Skeleton s;
    s.nodeOf.assign(thin.cells.size(), -1);
    for (int y = 0; y < thin.height; ++y)
        for (int x = 0; x < thin.width; ++x)
            if (thin.at(x, y)) {
                s.nodeOf[thin.index(x, y)] = int(s.at.size());
                s.at.emplace_back(x + 0.5, y + 0.5);
                // In a bar three pixels wide the nearest clear centre is 2 from the middle, which
                // gives 1.5.
                s.halfWidth.push_back(std::max(0.5, double(toBackground[thin.index(x, y)]) - 0.5));
            }
    // Links need a second pass, since a pixel's right and lower neighbours have no number until
    // the first ends.
    s.next.resize(s.at.size());
    for (std::size_t n = 0; n < s.at.size(); ++n) {
        const int x = int(s.at[n].x());
        const int y = int(s.at[n].y());
        for (int dy = -1; dy <= 1; ++dy)
            for (int dx = -1; dx <= 1; ++dx)
                if ((dx || dy) && thin.at(x + dx, y + dy))
                    s.next[n].push_back(s.nodeOf[thin.index(x + dx, y + dy)]);
    }
    return s;
}

void explore(const Skeleton& skel, int from, double limit, Reach& r) {
    // Only entries the last search touched are reset, so dist must hold infinity everywhere before
    // the first call.
    for (const int n : r.visited) {
        r.dist[n] = std::numeric_limits<double>::infinity();
        r.previous[n] = -1;
    }
    r.visited.clear();
    using Item = std::pair<double, int>;
    std::priority_queue<Item, std::vector<Item>, std::greater<>> queue;
    r.dist[from] = 0;
    r.visited.push_back(from);
    queue.push({0, from});
    while (!queue.empty()) {
        const auto [d, n] = queue.top();
        queue.pop();
        // A node is queued again when a shorter way turns up; its older, longer entries are
        // dropped here.
        if (d > r.dist[n])
            continue;
        for (const int m : skel.next[n]) {
            const QPointF step = skel.at[m] - skel.at[n];
            const double nd = d + std::sqrt(step.x() * step.x() + step.y() * step.y());
            if (nd > limit || nd >= r.dist[m])
                continue;
            if (r.dist[m] == std::numeric_limits<double>::infinity())
                r.visited.push_back(m);
            r.dist[m] = nd;
            r.previous[m] = n;
            queue.push({nd, m});
        }
    }
}

} // namespace clipgen::fit
