#include "tools/clipgen/fit/GlyphFit.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <filesystem>
#include <limits>
#include <queue>
#include <stdexcept>
#include <string>

#include <QString>

#include "tools/clipgen/fit/Raster.h"

namespace clipgen::fit {

namespace {

constexpr double kBox = 109;
// The fit works on the clips' own raster: a 640-pixel writing box.
constexpr int kGridSize = 640;
constexpr double kScale = kGridSize / kBox; // pixels per box unit
constexpr double kInf = std::numeric_limits<double>::infinity();

double norm(QPointF p) {
    return std::hypot(p.x(), p.y());
}

QPointF unit(QPointF p) {
    const double n = norm(p);
    return n > 1e-9 ? p / n : QPointF(0, 0);
}

// Points at equal arc-length spacing (at most `step`) along a polyline, both ends kept.
std::vector<QPointF> resample(const std::vector<QPointF>& line, double step) {
    std::vector<double> at{0};
    for (std::size_t i = 1; i < line.size(); ++i)
        at.push_back(at.back() + norm(line[i] - line[i - 1]));
    const double length = at.back();
    const int pieces = std::max(1, int(std::ceil(length / step)));
    std::vector<QPointF> out;
    std::size_t seg = 1;
    for (int k = 0; k <= pieces; ++k) {
        const double s = length * k / pieces;
        while (seg + 1 < at.size() && at[seg] < s)
            ++seg;
        if (line.size() == 1) {
            out.push_back(line[0]);
            continue;
        }
        const double span = at[seg] - at[seg - 1];
        const double f = span > 1e-12 ? std::clamp((s - at[seg - 1]) / span, 0.0, 1.0) : 0.0;
        out.push_back(line[seg - 1] + (line[seg] - line[seg - 1]) * f);
    }
    return out;
}

double segmentDistance(QPointF p, QPointF a, QPointF b) {
    const QPointF ab = b - a;
    const double len2 = QPointF::dotProduct(ab, ab);
    const double t = len2 > 1e-12 ? std::clamp(QPointF::dotProduct(p - a, ab) / len2, 0.0, 1.0) : 0.0;
    return norm(p - (a + ab * t));
}

// The glyph's skeleton as a graph of pixel centres (grid pixels), with the ink's half-width at each node.
struct Skeleton {
    std::vector<QPointF> at;            // pixel centres
    std::vector<std::vector<int>> next; // 8-connected neighbours
    std::vector<double> halfWidth;      // distance to the background, less half a pixel
    std::vector<int> nodeOf;            // grid index -> node, or -1
};

Skeleton buildSkeleton(const Grid& ink, const std::vector<float>& toBackground) {
    const Grid thin = skeleton(ink);
    Skeleton s;
    s.nodeOf.assign(thin.cells.size(), -1);
    for (int y = 0; y < thin.height; ++y)
        for (int x = 0; x < thin.width; ++x)
            if (thin.at(x, y)) {
                s.nodeOf[thin.index(x, y)] = int(s.at.size());
                s.at.emplace_back(x + 0.5, y + 0.5);
                s.halfWidth.push_back(std::max(0.5, double(toBackground[thin.index(x, y)]) - 0.5));
            }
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

// Nearest-node queries on the skeleton through a bucket grid.
class NodeIndex {
public:
    explicit NodeIndex(const std::vector<QPointF>& nodes) : m_nodes(nodes) {
        m_cells = kGridSize / kCell + 1;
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
                        const double d = norm(m_nodes[n] - p);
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
                    if (norm(m_nodes[n] - p) <= radius)
                        out.push_back(n);
        return out;
    }

private:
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

// An axis-aligned scale about a source centre, then a move: p -> target + (sx (x - cx), sy (y - cy)).
struct AxisMap {
    QPointF centre;
    QPointF target;
    double sx = 1;
    double sy = 1;
    QPointF operator()(QPointF p) const {
        return target + QPointF(sx * (p.x() - centre.x()), sy * (p.y() - centre.y()));
    }
};

// One correspondence: a source point and where it should land, with a weight.
struct Pair {
    QPointF from;
    QPointF to;
    double weight;
};

// Least squares per axis with a pull towards the prior: scale with stiffness `scaleStiffness`, move with
// `moveStiffness` (both in squared pixels per unit of the parameter).
AxisMap solve(const std::vector<Pair>& pairs, const AxisMap& prior, double scaleStiffness,
              double moveStiffness) {
    AxisMap m = prior;
    for (int axis = 0; axis < 2; ++axis) {
        const auto pick = [axis](QPointF p) { return axis == 0 ? p.x() : p.y(); };
        const double c = pick(prior.centre);
        const double s0 = axis == 0 ? prior.sx : prior.sy;
        const double t0 = pick(prior.target);
        double a11 = scaleStiffness, a12 = 0, a22 = moveStiffness, b1 = scaleStiffness * s0,
               b2 = moveStiffness * t0;
        for (const Pair& p : pairs) {
            const double x = pick(p.from) - c;
            const double y = pick(p.to);
            a11 += p.weight * x * x;
            a12 += p.weight * x;
            a22 += p.weight;
            b1 += p.weight * x * y;
            b2 += p.weight * y;
        }
        const double det = a11 * a22 - a12 * a12;
        if (std::abs(det) < 1e-12)
            continue;
        const double s = (b1 * a22 - a12 * b2) / det;
        const double t = (a11 * b2 - a12 * b1) / det;
        if (axis == 0) {
            m.sx = s;
            m.target.setX(t);
        } else {
            m.sy = s;
            m.target.setY(t);
        }
    }
    return m;
}

// Down-weights correspondences beyond `reach` (Huber), so a stray piece of skeleton cannot drag a stroke.
double robustWeight(double distance, double reach) {
    return distance <= reach ? 1.0 : reach / distance;
}

QPointF centroid(const std::vector<QPointF>& points) {
    QPointF sum(0, 0);
    for (const QPointF& p : points)
        sum += p;
    return points.empty() ? sum : sum / double(points.size());
}

// Fits all strokes with one map, then each stroke with its own, the skeleton shared out between the strokes
// by nearness so that two strokes do not settle on the same piece of ink.
std::vector<AxisMap> alignStrokes(const std::vector<std::vector<QPointF>>& samples, const Skeleton& skel,
                                  const NodeIndex& index, double halfWidth) {
    std::vector<QPointF> all;
    for (const auto& s : samples)
        all.insert(all.end(), s.begin(), s.end());
    const double reach = 2 * halfWidth;
    const double far = 5 * halfWidth;

    AxisMap global;
    global.centre = global.target = centroid(all);
    for (int it = 0; it < 12; ++it) {
        std::vector<Pair> pairs;
        for (const QPointF& p : all) {
            const QPointF q = global(p);
            const int n = index.nearest(q, far, [](int) { return true; });
            if (n >= 0)
                pairs.push_back({p, skel.at[n], robustWeight(norm(skel.at[n] - q), reach)});
        }
        AxisMap prior;
        prior.centre = global.centre;
        prior.target = global.target;
        prior.sx = global.sx;
        prior.sy = global.sy;
        global = solve(pairs, prior, 1e3, 1e-3);
    }

    std::vector<AxisMap> maps(samples.size());
    std::vector<AxisMap> priors(samples.size());
    for (std::size_t i = 0; i < samples.size(); ++i) {
        priors[i].centre = centroid(samples[i]);
        priors[i].target = global(priors[i].centre);
        priors[i].sx = global.sx;
        priors[i].sy = global.sy;
        maps[i] = priors[i];
    }
    std::vector<int> owner(skel.at.size());
    for (int it = 0; it < 10; ++it) {
        // Each piece of skeleton goes to the stroke that lies nearest to it.
        std::vector<std::vector<QPointF>> placed(samples.size());
        for (std::size_t i = 0; i < samples.size(); ++i)
            for (const QPointF& p : samples[i])
                placed[i].push_back(maps[i](p));
        for (std::size_t n = 0; n < skel.at.size(); ++n) {
            double best = far;
            owner[n] = -1;
            for (std::size_t i = 0; i < placed.size(); ++i)
                for (std::size_t k = 0; k < placed[i].size(); ++k) {
                    const double d = placed[i].size() == 1
                                         ? norm(skel.at[n] - placed[i][k])
                                         : (k + 1 < placed[i].size()
                                                ? segmentDistance(skel.at[n], placed[i][k], placed[i][k + 1])
                                                : kInf);
                    if (d < best) {
                        best = d;
                        owner[n] = int(i);
                    }
                }
        }
        for (std::size_t i = 0; i < samples.size(); ++i) {
            std::vector<Pair> pairs;
            for (std::size_t k = 0; k < samples[i].size(); ++k) {
                const QPointF q = placed[i][k];
                const int n = index.nearest(q, far, [&](int m) { return owner[m] == int(i); });
                if (n >= 0)
                    pairs.push_back({samples[i][k], skel.at[n], robustWeight(norm(skel.at[n] - q), reach)});
            }
            // The stroke's own skeleton pulls its nearest sample, so that the stroke spans its ink.
            for (std::size_t n = 0; n < skel.at.size(); ++n) {
                if (owner[n] != int(i))
                    continue;
                std::size_t bestK = 0;
                double best = kInf;
                for (std::size_t k = 0; k < placed[i].size(); ++k) {
                    const double d = norm(placed[i][k] - skel.at[n]);
                    if (d < best) {
                        best = d;
                        bestK = k;
                    }
                }
                // Spread the pull over the sample spacing: a skeleton has several pixels per sample.
                pairs.push_back({samples[i][bestK], skel.at[n], 0.2 * robustWeight(best, reach)});
            }
            maps[i] = solve(pairs, priors[i], 4e4, 0.05);
        }
    }
    return maps;
}

// Shortest skeleton distances from `from`, up to `limit`, with predecessors.
struct Reach {
    std::vector<int> visited;
    std::vector<double> dist;  // by node, kInf where not reached
    std::vector<int> previous; // by node
};

void explore(const Skeleton& skel, int from, double limit, Reach& r) {
    for (const int n : r.visited) {
        r.dist[n] = kInf;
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
        if (d > r.dist[n])
            continue;
        for (const int m : skel.next[n]) {
            const double nd = d + norm(skel.at[m] - skel.at[n]);
            if (nd > limit || nd >= r.dist[m])
                continue;
            if (r.dist[m] == kInf)
                r.visited.push_back(m);
            r.dist[m] = nd;
            r.previous[m] = n;
            queue.push({nd, m});
        }
    }
}

// Lays the placed samples of one stroke onto the skeleton: the chain of nodes that follows them most closely,
// moving along the skeleton the way the samples move (a hidden Markov model solved by Viterbi).
std::vector<int> snapToSkeleton(const std::vector<QPointF>& placed, const Skeleton& skel,
                                const NodeIndex& index, const std::vector<int>& owner, int stroke,
                                double halfWidth) {
    const std::size_t count = placed.size();
    const double sigma = halfWidth;
    std::vector<std::vector<int>> candidates(count);
    for (std::size_t t = 0; t < count; ++t) {
        candidates[t] = index.within(placed[t], 3 * sigma);
        if (candidates[t].empty()) {
            const int n = index.nearest(placed[t], kInf, [](int) { return true; });
            candidates[t].push_back(n);
        }
    }
    const auto emission = [&](std::size_t t, int n) {
        const double d = norm(skel.at[n] - placed[t]) / sigma;
        return 0.5 * d * d + (owner[n] == stroke ? 0.0 : 0.5);
    };
    std::vector<std::vector<double>> cost(count);
    std::vector<std::vector<int>> from(count);
    cost[0].resize(candidates[0].size());
    from[0].assign(candidates[0].size(), -1);
    for (std::size_t c = 0; c < candidates[0].size(); ++c)
        cost[0][c] = emission(0, candidates[0][c]);

    Reach reach{{}, std::vector<double>(skel.at.size(), kInf), std::vector<int>(skel.at.size(), -1)};
    std::vector<int> slot(skel.at.size(), -1);
    for (std::size_t t = 0; t + 1 < count; ++t) {
        const QPointF move = placed[t + 1] - placed[t];
        const double step = norm(move);
        const double moveSigma = std::max(2.0, 0.6 * step);
        const std::vector<int>& next = candidates[t + 1];
        for (std::size_t c = 0; c < next.size(); ++c)
            slot[next[c]] = int(c);
        cost[t + 1].assign(next.size(), kInf);
        from[t + 1].assign(next.size(), -1);
        for (std::size_t c = 0; c < candidates[t].size(); ++c) {
            if (cost[t][c] == kInf)
                continue;
            const int a = candidates[t][c];
            explore(skel, a, 2 * step + 6, reach);
            for (const int b : reach.visited) {
                if (slot[b] < 0)
                    continue;
                const QPointF moved = skel.at[b] - skel.at[a];
                const double miss = norm(moved - move) / moveSigma;
                const double detour = (reach.dist[b] - norm(moved)) / moveSigma;
                const double total = cost[t][c] + emission(t + 1, b) + 0.5 * miss * miss + detour;
                if (total < cost[t + 1][slot[b]]) {
                    cost[t + 1][slot[b]] = total;
                    from[t + 1][slot[b]] = int(c);
                }
            }
        }
        for (const int n : next)
            slot[n] = -1;
        // Nothing reachable (a gap in the skeleton): start afresh from the emissions alone.
        if (std::all_of(cost[t + 1].begin(), cost[t + 1].end(), [](double v) { return v == kInf; })) {
            const double base = *std::min_element(cost[t].begin(), cost[t].end()) + 50;
            for (std::size_t c = 0; c < next.size(); ++c)
                cost[t + 1][c] = base + emission(t + 1, next[c]);
        }
    }
    std::vector<int> states(count);
    std::size_t c =
        std::min_element(cost[count - 1].begin(), cost[count - 1].end()) - cost[count - 1].begin();
    for (std::size_t t = count; t-- > 0;) {
        states[t] = candidates[t][c];
        if (t > 0)
            c = from[t][c] >= 0 ? std::size_t(from[t][c])
                                : std::size_t(std::min_element(cost[t - 1].begin(), cost[t - 1].end()) -
                                              cost[t - 1].begin());
    }
    // Join the states through the skeleton.
    std::vector<int> chain{states[0]};
    for (std::size_t t = 1; t < count; ++t) {
        const int a = chain.back();
        const int b = states[t];
        if (a == b)
            continue;
        explore(skel, a, 4 * norm(skel.at[b] - skel.at[a]) + 12, reach);
        if (reach.dist[b] == kInf) {
            chain.push_back(b);
            continue;
        }
        std::vector<int> piece;
        for (int n = b; n != a; n = reach.previous[n])
            piece.push_back(n);
        chain.insert(chain.end(), piece.rbegin(), piece.rend());
    }
    return chain;
}

// Runs a chain of nodes on along the skeleton while it keeps its direction: into the tails and heads of the
// ink that KanjiVG's line stops short of.
void extendAlongSkeleton(std::vector<int>& chain, const Skeleton& skel, double maxLength) {
    if (chain.size() < 2)
        return;
    std::vector<char> used(skel.at.size(), 0);
    for (const int n : chain)
        used[n] = 1;
    const auto direction = [&]() {
        const std::size_t back = std::min<std::size_t>(chain.size() - 1, 8);
        return unit(skel.at[chain.back()] - skel.at[chain[chain.size() - 1 - back]]);
    };
    double length = 0;
    while (length < maxLength) {
        const QPointF d = direction();
        const int e = chain.back();
        int best = -1;
        double bestDot = std::cos(50.0 * M_PI / 180.0);
        for (const int m : skel.next[e]) {
            if (used[m])
                continue;
            const double dot = QPointF::dotProduct(unit(skel.at[m] - skel.at[e]), d);
            if (dot > bestDot) {
                bestDot = dot;
                best = m;
            }
        }
        if (best < 0)
            break;
        used[best] = 1;
        length += norm(skel.at[best] - skel.at[e]);
        chain.push_back(best);
    }
}

// Gaussian smoothing along the chain (the skeleton's stair steps), ends held.
std::vector<QPointF> smooth(const std::vector<QPointF>& points, double sigma) {
    if (points.size() < 3)
        return points;
    const int radius = int(std::ceil(2.5 * sigma));
    std::vector<QPointF> out(points.size());
    for (std::size_t i = 0; i < points.size(); ++i) {
        // Near the ends the window shrinks symmetrically so that the ends stay put.
        const int r = std::min<int>({radius, int(i), int(points.size() - 1 - i)});
        QPointF sum(0, 0);
        double weight = 0;
        for (int k = -r; k <= r; ++k) {
            const double w = std::exp(-0.5 * k * k / (sigma * sigma));
            sum += points[i + k] * w;
            weight += w;
        }
        out[i] = sum / weight;
    }
    return out;
}

double percentile(std::vector<double> values, double fraction) {
    if (values.empty())
        return 0;
    const std::size_t k = std::min(values.size() - 1, std::size_t(fraction * double(values.size())));
    std::nth_element(values.begin(), values.begin() + std::ptrdiff_t(k), values.end());
    return values[k];
}

} // namespace

QPainterPath glyphInBox(char16_t character, const QRawFont& font) {
    const QList<quint32> glyphs = font.glyphIndexesForString(QString(QChar(character)));
    if (glyphs.size() != 1 || glyphs[0] == 0)
        throw std::runtime_error("The font " + font.familyName().toStdString() + " has no glyph for U+" +
                                 QString::number(character, 16).toUpper().toStdString() + ".");
    const double em = font.pixelSize();
    // The ideographic em box from the OS/2 table's typographic ascender and descender.
    double ascender = 0.88;
    double descender = -0.12;
    const QByteArray os2 = font.fontTable("OS/2");
    if (os2.size() >= 72 && font.unitsPerEm() > 0) {
        const auto s16 = [&](int at) {
            return double(qint16((quint8(os2[at]) << 8) | quint8(os2[at + 1]))) / font.unitsPerEm();
        };
        ascender = s16(68);
        descender = s16(70);
    }
    const double top =
        -(ascender - (ascender - descender - 1.0) / 2.0) * em; // em box top, pixels above baseline
    const QList<QPointF> advances = font.advancesForGlyphIndexes(glyphs);
    const double left = (em - advances[0].x()) / 2.0;
    QTransform toBox;
    toBox.scale(kBox / em, kBox / em);
    toBox.translate(left, -top);
    QPainterPath path = toBox.map(font.pathForGlyph(glyphs[0]));
    path.setFillRule(Qt::WindingFill);
    return path;
}

QRawFont loadKleeOne(bool semiBold) {
    const QString file = QStringLiteral("/usr/share/fonts/truetype/klee/KleeOne-%1.ttf")
                             .arg(semiBold ? QStringLiteral("SemiBold") : QStringLiteral("Regular"));
    QRawFont font(file, 1000);
    if (!font.isValid())
        throw std::runtime_error("Cannot load " + file.toStdString() +
                                 ". Install Debian's fonts-klee package (tools/install-deps).");
    return font;
}

FittedCharacter fitToGlyph(char16_t character, const std::vector<std::vector<QPointF>>& centreLines,
                           const QRawFont& font) {
    FittedCharacter result;
    result.glyph = glyphInBox(character, font);
    for (const auto& line : centreLines)
        if (line.empty())
            throw std::runtime_error("A centre-line of U+" +
                                     QString::number(character, 16).toUpper().toStdString() +
                                     " has no points.");

    const Grid ink = rasterise(result.glyph, kScale, kGridSize);
    const std::vector<float> toBackground = distanceTo(ink, false);
    const Skeleton skel = buildSkeleton(ink, toBackground);
    if (skel.at.empty())
        throw std::runtime_error("The glyph of U+" + QString::number(character, 16).toUpper().toStdString() +
                                 " has no ink in the writing box.");
    const double halfWidth = percentile(skel.halfWidth, 0.95);
    result.halfWidth95 = halfWidth / kScale;
    const NodeIndex index(skel.at);

    // Samples about every box unit, in grid pixels.
    std::vector<std::vector<QPointF>> samples;
    for (const auto& line : centreLines) {
        std::vector<QPointF> px;
        for (const QPointF& p : line)
            px.push_back(p * kScale);
        samples.push_back(resample(px, kScale));
    }
    const std::vector<AxisMap> maps = alignStrokes(samples, skel, index, halfWidth);

    // Skeleton owners for the snap: the nearest placed stroke.
    std::vector<std::vector<QPointF>> placed(samples.size());
    for (std::size_t i = 0; i < samples.size(); ++i)
        for (const QPointF& p : samples[i])
            placed[i].push_back(maps[i](p));
    std::vector<int> owner(skel.at.size(), -1);
    for (std::size_t n = 0; n < skel.at.size(); ++n) {
        double best = kInf;
        for (std::size_t i = 0; i < placed.size(); ++i)
            for (std::size_t k = 0; k + 1 < placed[i].size(); ++k) {
                const double d = segmentDistance(skel.at[n], placed[i][k], placed[i][k + 1]);
                if (d < best) {
                    best = d;
                    owner[n] = int(i);
                }
            }
    }

    for (std::size_t i = 0; i < samples.size(); ++i) {
        std::vector<int> chain = snapToSkeleton(placed[i], skel, index, owner, int(i), halfWidth);
        std::reverse(chain.begin(), chain.end());
        extendAlongSkeleton(chain, skel, 6 * halfWidth);
        std::reverse(chain.begin(), chain.end());
        extendAlongSkeleton(chain, skel, 6 * halfWidth);
        std::vector<QPointF> points;
        for (const int n : chain)
            points.push_back(skel.at[n]);
        points = smooth(points, 2.0);
        std::vector<QPointF> path;
        for (const QPointF& p : points)
            path.push_back(p / kScale);
        result.penPaths.push_back(resample(path, 0.5));
    }
    return result;
}

} // namespace clipgen::fit
