#include "tools/clipgen/fit/GlyphFit.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <filesystem>
#include <limits>
#include <memory>
#include <queue>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>

#include <QString>

#include "tools/clipgen/fit/Raster.h"

namespace clipgen::fit {

namespace {

constexpr double kBox = 109;
// The fit works on the clips' own raster: a 640-pixel writing box.
// The fit works on a raster of the writing box; its pixel is coarser than the clips' (a 640-pixel box) to
// keep the fit quick. kClipPixel converts lengths stated in clip pixels.
constexpr int kGridSize = 436;
constexpr double kScale = kGridSize / kBox; // pixels per box unit
constexpr double kClipPixel = kScale / (640 / kBox);
constexpr double kInf = std::numeric_limits<double>::infinity();

// std::hypot guards against overflow we cannot have here, and costs several times as much.
double norm(QPointF p) {
    return std::sqrt(p.x() * p.x() + p.y() * p.y());
}

double hypot2(double x, double y) {
    return std::sqrt(x * x + y * y);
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

namespace {

// The plain kana under a voiced one and the number of strokes of its voicing mark (0 for a plain kana).
std::pair<char16_t, int> voicing(char16_t c) {
    constexpr std::u16string_view dakuten = u"がぎぐげござじずぜぞだぢづでどばびぶべぼ";
    constexpr std::u16string_view handakuten = u"ぱぴぷぺぽ";
    if (dakuten.find(c) != std::u16string_view::npos)
        return {char16_t(c - 1), 2};
    if (handakuten.find(c) != std::u16string_view::npos)
        return {char16_t(c - 2), 1};
    return {c, 0};
}

// Our hand-made runs where the font's stroke crosses another at so shallow an angle that the two share one
// line of skeleton: in ね, れ and わ the second stroke turns at the corner right of the vertical and runs
// down to the left through it, which a skeleton walk would follow down the vertical instead. The pen goes
// straight through the given points (box units, read off the glyph), from where the path comes nearest to
// the first to where it first comes nearest to the last.
struct StraightRun {
    char16_t character;
    int stroke; // 1-based
    std::vector<QPointF> through;
};
const std::vector<StraightRun>& straightRuns() {
    static const std::vector<StraightRun> table{
        {u'ね', 2, {{41.2, 38.7}, {28.1, 65.5}}},
        {u'れ', 2, {{40.6, 38.7}, {28.6, 67.4}}},
        {u'わ', 2, {{42.7, 38.7}, {28.1, 67.4}}},
    };
    return table;
}

class Fitter {
public:
    Fitter(char16_t character, const std::vector<std::vector<QPointF>>& centreLines, const QRawFont& font);
    const FittedCharacter& result() const { return m_result; }

private:
    void findComponents();
    void assignMarks(char16_t character, const QRawFont& font);
    void alignGlobally();
    void assignBodyStrokes();
    void alignEachStroke();
    void shareSkeleton();
    std::vector<int> snap(int stroke);
    void extend(std::vector<int>& chain, int stroke);
    void cover();
    void runStraight(char16_t character, int stroke, std::vector<QPointF>& path) const;
    double depth(QPointF p) const;
    void runToTip(std::vector<QPointF>& path, int endNode) const;
    void bulge(std::vector<std::vector<QPointF>>& paths) const;
    std::vector<QPointF> placedBy(const AxisMap& map, int stroke) const;

    FittedCharacter m_result;
    Grid m_ink;
    std::vector<float> m_toBackground;
    Skeleton m_skel;
    std::unique_ptr<NodeIndex> m_index;
    double m_halfWidth = 0; // pixels
    std::vector<int> m_pixelComponent;
    std::vector<int> m_nodeComponent;
    std::vector<char> m_markComponent;
    std::vector<int> m_strokeComponent;
    std::vector<char> m_markStroke;
    std::vector<std::vector<QPointF>> m_samples; // centre-line samples, grid pixels
    AxisMap m_global;
    std::vector<AxisMap> m_priors;
    std::vector<AxisMap> m_maps;
    std::vector<std::vector<QPointF>> m_placed;
    std::vector<int> m_owner; // skeleton node -> stroke nearest to it in its component, or -1
    std::vector<std::vector<int>> m_chains;
};

Fitter::Fitter(char16_t character, const std::vector<std::vector<QPointF>>& centreLines,
               const QRawFont& font) {
    const auto name = [&] { return "U+" + QString::number(character, 16).toUpper().toStdString(); };
    m_result.glyph = glyphInBox(character, font);
    for (const auto& line : centreLines)
        if (line.empty())
            throw std::runtime_error("A centre-line of " + name() + " has no points.");
    m_ink = rasterise(m_result.glyph, kScale, kGridSize);
    m_toBackground = distanceTo(m_ink, false);
    m_skel = buildSkeleton(m_ink, m_toBackground);
    if (m_skel.at.empty())
        throw std::runtime_error("The glyph of " + name() + " has no ink in the writing box.");
    m_index = std::make_unique<NodeIndex>(m_skel.at);
    m_halfWidth = percentile(m_skel.halfWidth, 0.95);
    m_result.halfWidth95 = m_halfWidth / kScale;
    for (const auto& line : centreLines) {
        std::vector<QPointF> px;
        for (const QPointF& p : line)
            px.push_back(p * kScale);
        m_samples.push_back(resample(px, kScale)); // about one sample per box unit
    }
    const int strokes = int(m_samples.size());
    m_strokeComponent.assign(strokes, -1);
    m_markStroke.assign(strokes, 0);

    findComponents();
    assignMarks(character, font);
    alignGlobally();
    assignBodyStrokes();
    alignEachStroke();
    shareSkeleton();
    m_placed.clear();
    for (int i = 0; i < strokes; ++i)
        m_placed.push_back(placedBy(m_maps[i], i));
    for (int i = 0; i < strokes; ++i) {
        std::vector<int> chain = snap(i);
        std::reverse(chain.begin(), chain.end());
        extend(chain, i);
        std::reverse(chain.begin(), chain.end());
        extend(chain, i);
        m_chains.push_back(std::move(chain));
    }
    cover();
    std::vector<std::vector<QPointF>> paths;
    for (const auto& chain : m_chains) {
        std::vector<QPointF> points;
        for (const int n : chain)
            if (points.empty() || m_skel.at[n] != points.back())
                points.push_back(m_skel.at[n]);
        points = smooth(points, 2.0 * kClipPixel);
        runStraight(character, int(paths.size()), points);
        std::reverse(points.begin(), points.end());
        runToTip(points, chain.front());
        std::reverse(points.begin(), points.end());
        runToTip(points, chain.back());
        paths.push_back(std::move(points));
    }
    bulge(paths);
    for (const auto& points : paths) {
        std::vector<QPointF> path;
        for (const QPointF& p : points)
            path.push_back(p / kScale);
        m_result.penPaths.push_back(resample(path, 0.5));
    }
}

std::vector<QPointF> Fitter::placedBy(const AxisMap& map, int stroke) const {
    std::vector<QPointF> out;
    for (const QPointF& p : m_samples[stroke])
        out.push_back(map(p));
    return out;
}

// Connected pieces of ink (8-connected): a stroke never leaves the piece it is drawn on.
void Fitter::findComponents() {
    m_pixelComponent.assign(m_ink.cells.size(), -1);
    int count = 0;
    std::vector<std::size_t> stack;
    for (std::size_t start = 0; start < m_ink.cells.size(); ++start) {
        if (!m_ink.cells[start] || m_pixelComponent[start] >= 0)
            continue;
        m_pixelComponent[start] = count;
        stack.push_back(start);
        while (!stack.empty()) {
            const std::size_t i = stack.back();
            stack.pop_back();
            const int x = int(i % m_ink.width);
            const int y = int(i / m_ink.width);
            for (int dy = -1; dy <= 1; ++dy)
                for (int dx = -1; dx <= 1; ++dx) {
                    if (!m_ink.at(x + dx, y + dy))
                        continue;
                    const std::size_t j = m_ink.index(x + dx, y + dy);
                    if (m_pixelComponent[j] < 0) {
                        m_pixelComponent[j] = count;
                        stack.push_back(j);
                    }
                }
        }
        ++count;
    }
    m_markComponent.assign(count, 0);
    m_nodeComponent.resize(m_skel.at.size());
    for (std::size_t n = 0; n < m_skel.at.size(); ++n)
        m_nodeComponent[n] = m_pixelComponent[m_ink.index(int(m_skel.at[n].x()), int(m_skel.at[n].y()))];
}

// A voicing mark's strokes (KanjiVG draws them last) go to the pieces of ink the plain kana's glyph lacks,
// tick by tick from the left. KanjiVG places the mark where the font does not (で), so nearness cannot
// decide.
void Fitter::assignMarks(char16_t character, const QRawFont& font) {
    const auto [plain, markStrokes] = voicing(character);
    const int strokes = int(m_samples.size());
    if (markStrokes == 0 || strokes <= markStrokes)
        return;
    const Grid base = rasterise(glyphInBox(plain, font), kScale, kGridSize);
    const int count = int(m_markComponent.size());
    std::vector<int> size(count, 0), shared(count, 0);
    std::vector<QPointF> middle(count, QPointF(0, 0));
    for (std::size_t i = 0; i < m_ink.cells.size(); ++i) {
        const int c = m_pixelComponent[i];
        if (c < 0)
            continue;
        ++size[c];
        shared[c] += base.cells[i] ? 1 : 0;
        middle[c] += QPointF(double(i % m_ink.width), double(i / m_ink.width));
    }
    std::vector<int> marks;
    for (int c = 0; c < count; ++c)
        if (shared[c] < 0.3 * size[c]) {
            marks.push_back(c);
            m_markComponent[c] = 1;
            middle[c] /= size[c];
        }
    if (marks.empty())
        return;
    std::vector<int> markStrokeIds;
    for (int i = strokes - markStrokes; i < strokes; ++i)
        markStrokeIds.push_back(i);
    const auto leftOf = [&](int a, int b) { return centroid(m_samples[a]).x() < centroid(m_samples[b]).x(); };
    std::sort(markStrokeIds.begin(), markStrokeIds.end(), leftOf);
    std::sort(marks.begin(), marks.end(), [&](int a, int b) { return middle[a].x() < middle[b].x(); });
    for (std::size_t k = 0; k < markStrokeIds.size(); ++k) {
        const int i = markStrokeIds[k];
        m_markStroke[i] = 1;
        // As many pieces as ticks: one each; otherwise they share the biggest piece.
        m_strokeComponent[i] = marks.size() == markStrokeIds.size()
                                   ? marks[k]
                                   : *std::max_element(marks.begin(), marks.end(),
                                                       [&](int a, int b) { return size[a] < size[b]; });
    }
}

// One map for the whole character, fitted on the strokes and ink outside any voicing mark.
void Fitter::alignGlobally() {
    std::vector<QPointF> all;
    for (std::size_t i = 0; i < m_samples.size(); ++i)
        if (!m_markStroke[i])
            all.insert(all.end(), m_samples[i].begin(), m_samples[i].end());
    const double reach = 2 * m_halfWidth;
    const double far = 5 * m_halfWidth;
    const auto body = [&](int n) { return !m_markComponent[m_nodeComponent[n]]; };
    m_global.centre = m_global.target = centroid(all);
    for (int it = 0; it < 12; ++it) {
        std::vector<Pair> pairs;
        for (const QPointF& p : all) {
            const QPointF q = m_global(p);
            const int n = m_index->nearest(q, far, body);
            if (n >= 0)
                pairs.push_back({p, m_skel.at[n], robustWeight(norm(m_skel.at[n] - q), reach)});
        }
        m_global = solve(pairs, m_global, 1e3, 1e-3);
    }
}

// Each stroke outside the mark goes to the piece of ink most of its samples lie nearest to.
void Fitter::assignBodyStrokes() {
    const auto body = [&](int n) { return !m_markComponent[m_nodeComponent[n]]; };
    for (std::size_t i = 0; i < m_samples.size(); ++i) {
        if (m_markStroke[i])
            continue;
        std::vector<int> votes(m_markComponent.size(), 0);
        for (const QPointF& p : placedBy(m_global, int(i))) {
            const int n = m_index->nearest(p, kInf, body);
            if (n >= 0)
                ++votes[m_nodeComponent[n]];
        }
        m_strokeComponent[i] = int(std::max_element(votes.begin(), votes.end()) - votes.begin());
    }
}

// Each stroke gets its own map, pulled towards the global one. The skeleton is shared out between the strokes
// of a piece of ink by nearness, so that two strokes do not settle on the same line.
void Fitter::alignEachStroke() {
    const std::size_t strokes = m_samples.size();
    const double reach = 2 * m_halfWidth;
    const double far = 5 * m_halfWidth;
    m_priors.assign(strokes, m_global);
    for (std::size_t i = 0; i < strokes; ++i) {
        m_priors[i].centre = centroid(m_samples[i]);
        m_priors[i].target = m_global(m_priors[i].centre);
    }
    // A mark's strokes move together onto the mark's ink.
    std::vector<QPointF> markSamples, markInk;
    for (std::size_t i = 0; i < strokes; ++i)
        if (m_markStroke[i])
            for (const QPointF& p : m_samples[i])
                markSamples.push_back(m_global(p));
    for (std::size_t n = 0; n < m_skel.at.size(); ++n)
        if (m_markComponent[m_nodeComponent[n]])
            markInk.push_back(m_skel.at[n]);
    if (!markSamples.empty() && !markInk.empty()) {
        const QPointF shift = centroid(markInk) - centroid(markSamples);
        for (std::size_t i = 0; i < strokes; ++i)
            if (m_markStroke[i])
                m_priors[i].target += shift;
    }
    m_maps = m_priors;
    for (int it = 0; it < 10; ++it) {
        m_placed.clear();
        for (std::size_t i = 0; i < strokes; ++i)
            m_placed.push_back(placedBy(m_maps[i], int(i)));
        shareSkeleton();
        for (std::size_t i = 0; i < strokes; ++i) {
            std::vector<Pair> pairs;
            for (std::size_t k = 0; k < m_samples[i].size(); ++k) {
                const QPointF q = m_placed[i][k];
                const int n = m_index->nearest(q, far, [&](int m) { return m_owner[m] == int(i); });
                if (n >= 0)
                    pairs.push_back(
                        {m_samples[i][k], m_skel.at[n], robustWeight(norm(m_skel.at[n] - q), reach)});
            }
            // The stroke's own skeleton pulls its nearest sample, so that the stroke spans its ink.
            for (std::size_t n = 0; n < m_skel.at.size(); ++n) {
                if (m_owner[n] != int(i))
                    continue;
                std::size_t bestK = 0;
                double best = kInf;
                for (std::size_t k = 0; k < m_placed[i].size(); ++k) {
                    const double d = norm(m_placed[i][k] - m_skel.at[n]);
                    if (d < best) {
                        best = d;
                        bestK = k;
                    }
                }
                // A skeleton has several pixels per sample: each pulls less.
                pairs.push_back({m_samples[i][bestK], m_skel.at[n], 0.2 * robustWeight(best, reach)});
            }
            m_maps[i] = solve(pairs, m_priors[i], 4e4, 0.05);
        }
    }
}

// Every skeleton node goes to the nearest placed stroke drawn on its piece of ink.
void Fitter::shareSkeleton() {
    m_owner.assign(m_skel.at.size(), -1);
    std::vector<QRectF> bounds; // QRectF's union skips empty rectangles, so the corners are kept by hand
    for (const auto& line : m_placed) {
        QPointF low = line.front(), high = line.front();
        for (const QPointF& q : line) {
            low = QPointF(std::min(low.x(), q.x()), std::min(low.y(), q.y()));
            high = QPointF(std::max(high.x(), q.x()), std::max(high.y(), q.y()));
        }
        bounds.emplace_back(low, high);
    }
    for (std::size_t n = 0; n < m_skel.at.size(); ++n) {
        const QPointF p = m_skel.at[n];
        double best = kInf;
        for (std::size_t i = 0; i < m_placed.size(); ++i) {
            if (m_strokeComponent[i] != m_nodeComponent[n])
                continue;
            const QRectF& box = bounds[i];
            const double dx = std::max({box.left() - p.x(), 0.0, p.x() - box.right()});
            const double dy = std::max({box.top() - p.y(), 0.0, p.y() - box.bottom()});
            if (dx * dx + dy * dy >= best * best)
                continue;
            const auto& line = m_placed[i];
            for (std::size_t k = 0; k < line.size(); ++k) {
                const double d =
                    segmentDistance(m_skel.at[n], line[k], line[std::min(k + 1, line.size() - 1)]);
                if (d < best) {
                    best = d;
                    m_owner[n] = int(i);
                }
            }
        }
    }
}

// Lays the placed samples of one stroke onto its skeleton: the chain of nodes that follows them most closely
// while moving along the skeleton the way they move (a hidden Markov model solved by Viterbi). A sample that
// runs past the end of the ink stays at the end, so what overshoots the ink is cut off.
std::vector<int> Fitter::snap(int stroke) {
    const std::vector<QPointF>& placed = m_placed[stroke];
    const std::size_t count = placed.size();
    const double sigma = m_halfWidth;
    const int piece = m_strokeComponent[stroke];
    const auto onPiece = [&](int n) { return m_nodeComponent[n] == piece; };
    std::vector<std::vector<int>> candidates(count);
    for (std::size_t t = 0; t < count; ++t) {
        auto& c = candidates[t];
        for (const int n : m_index->within(placed[t], 2.5 * sigma))
            if (onPiece(n))
                c.push_back(n);
        // Keep the free tips among the last sample's candidates, so that the chain can wait at the end of the
        // ink while KanjiVG's line runs on.
        if (t > 0)
            for (const int n : candidates[t - 1])
                if (m_skel.next[n].size() <= 1 && norm(m_skel.at[n] - placed[t]) < 8 * sigma)
                    c.push_back(n);
        if (c.empty())
            c.push_back(m_index->nearest(placed[t], kInf, onPiece));
        std::sort(c.begin(), c.end());
        c.erase(std::unique(c.begin(), c.end()), c.end());
    }
    const auto emission = [&](std::size_t t, int n) {
        const double d = norm(m_skel.at[n] - placed[t]) / sigma;
        return 0.5 * d * d + (m_owner[n] == stroke ? 0.0 : 0.5);
    };
    std::vector<std::vector<double>> cost(count);
    std::vector<std::vector<int>> from(count);
    cost[0].resize(candidates[0].size());
    from[0].assign(candidates[0].size(), -1);
    for (std::size_t c = 0; c < candidates[0].size(); ++c)
        cost[0][c] = emission(0, candidates[0][c]);

    Reach reach{{}, std::vector<double>(m_skel.at.size(), kInf), std::vector<int>(m_skel.at.size(), -1)};
    std::vector<int> slot(m_skel.at.size(), -1);
    for (std::size_t t = 0; t + 1 < count; ++t) {
        const QPointF move = placed[t + 1] - placed[t];
        const double step = norm(move);
        const double moveSigma = std::max(2.0 * kClipPixel, 0.6 * step);
        const std::vector<int>& next = candidates[t + 1];
        for (std::size_t c = 0; c < next.size(); ++c)
            slot[next[c]] = int(c);
        cost[t + 1].assign(next.size(), kInf);
        from[t + 1].assign(next.size(), -1);
        for (std::size_t c = 0; c < candidates[t].size(); ++c) {
            if (cost[t][c] == kInf)
                continue;
            const int a = candidates[t][c];
            explore(m_skel, a, 2 * step + 6 * kClipPixel, reach);
            for (const int b : reach.visited) {
                if (slot[b] < 0)
                    continue;
                const QPointF moved = m_skel.at[b] - m_skel.at[a];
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
        // Nothing reachable (the skeleton breaks): go on from the emissions alone.
        if (std::all_of(cost[t + 1].begin(), cost[t + 1].end(), [](double v) { return v == kInf; })) {
            const double base = *std::min_element(cost[t].begin(), cost[t].end()) + 50;
            for (std::size_t c = 0; c < next.size(); ++c)
                cost[t + 1][c] = base + emission(t + 1, next[c]);
        }
    }
    std::vector<int> states(count);
    std::size_t c = std::size_t(std::min_element(cost[count - 1].begin(), cost[count - 1].end()) -
                                cost[count - 1].begin());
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
        explore(m_skel, a, 4 * norm(m_skel.at[b] - m_skel.at[a]) + 8 * m_halfWidth, reach);
        if (reach.dist[b] == kInf) {
            chain.push_back(b);
            continue;
        }
        std::vector<int> piece;
        for (int n = b; n != a; n = reach.previous[n])
            piece.push_back(n);
        chain.insert(chain.end(), piece.rbegin(), piece.rend());
    }
    // Where KanjiVG's line turns back at an end (a hook the font does not draw), the chain comes back over
    // its own ink: the pen stops where it turned.
    const auto retraced = [&](std::size_t at) {
        for (std::size_t k = 0; k + 4 < chain.size(); ++k) {
            const std::size_t gap = at > k ? at - k : k - at;
            if (gap > 4 && norm(m_skel.at[chain[k]] - m_skel.at[chain[at]]) < 1.5)
                return true;
        }
        return false;
    };
    while (chain.size() > 8 && retraced(chain.size() - 1))
        chain.pop_back();
    while (chain.size() > 8 && retraced(0))
        chain.erase(chain.begin());
    return chain;
}

// Runs a chain on along the skeleton while it keeps its direction and stays on its own stroke's ink: into
// the tails and brush heads that KanjiVG's line stops short of.
void Fitter::extend(std::vector<int>& chain, int stroke) {
    if (chain.size() < 2)
        return;
    std::vector<char> used(m_skel.at.size(), 0);
    for (const int n : chain)
        used[n] = 1;
    double length = 0;
    while (length < 6 * m_halfWidth) {
        const std::size_t back = std::min<std::size_t>(chain.size() - 1, 8);
        const QPointF d = unit(m_skel.at[chain.back()] - m_skel.at[chain[chain.size() - 1 - back]]);
        const int e = chain.back();
        int best = -1;
        double bestDot = std::cos(50.0 * M_PI / 180.0);
        for (const int m : m_skel.next[e]) {
            if (used[m] || (m_owner[m] != stroke && m_owner[m] >= 0))
                continue;
            const double dot = QPointF::dotProduct(unit(m_skel.at[m] - m_skel.at[e]), d);
            if (dot > bestDot) {
                bestDot = dot;
                best = m;
            }
        }
        if (best < 0)
            break;
        used[best] = 1;
        length += norm(m_skel.at[best] - m_skel.at[e]);
        chain.push_back(best);
    }
}

// Sends the pen into ink the discs along the paths do not reach yet (brush heads, the bottom of a flick, the
// corner of a turn): the stroke whose path lies nearest along the skeleton runs out to it, from its start if
// it begins there, to it if it ends there, or out and back from the middle.
void Fitter::cover() {
    // A little inside what the clips allow (4 clip pixels), for measuring at other scales.
    const double enough = m_halfWidth + 2 * kClipPixel;
    const int w = m_ink.width;
    Grid seeds{w, m_ink.height, std::vector<std::uint8_t>(m_ink.cells.size(), 0)};
    for (const auto& chain : m_chains)
        for (const int n : chain)
            seeds.cells[m_ink.index(int(m_skel.at[n].x()), int(m_skel.at[n].y()))] = 1;
    std::vector<float> distance = distanceTo(seeds, true);
    // New path nodes bring the pixels around them nearer.
    const auto reached = [&](int n) {
        const QPointF c = m_skel.at[n];
        const int r = int(std::ceil(enough)) + 1;
        for (int y = std::max(0, int(c.y()) - r); y <= std::min(m_ink.height - 1, int(c.y()) + r); ++y)
            for (int x = std::max(0, int(c.x()) - r); x <= std::min(w - 1, int(c.x()) + r); ++x) {
                float& d = distance[m_ink.index(x, y)];
                d = std::min(d, float(hypot2(x + 0.5 - c.x(), y + 0.5 - c.y())));
            }
    };
    std::vector<char> hopeless(m_ink.cells.size(), 0);
    Reach reach{{}, std::vector<double>(m_skel.at.size(), kInf), std::vector<int>(m_skel.at.size(), -1)};
    for (int detours = 0; detours < 40; ++detours) {
        std::size_t worst = 0;
        double worstDistance = enough;
        for (std::size_t i = 0; i < m_ink.cells.size(); ++i)
            if (m_ink.cells[i] && !hopeless[i] && distance[i] > worstDistance) {
                worstDistance = distance[i];
                worst = i;
            }
        if (worstDistance <= enough)
            return;
        const QPointF pixel(double(worst % w) + 0.5, double(worst / w) + 0.5);
        const int piece = m_pixelComponent[worst];
        const int target = m_index->nearest(pixel, kInf, [&](int n) { return m_nodeComponent[n] == piece; });
        std::vector<char> onAnyChain(m_skel.at.size(), 0);
        for (const auto& chain : m_chains)
            for (const int n : chain)
                onAnyChain[n] = 1;
        // Walk out from the target to the nearest chain.
        explore(m_skel, target, kInf, reach);
        int meet = -1;
        for (const int n : reach.visited)
            if (onAnyChain[n] && (meet < 0 || reach.dist[n] < reach.dist[meet]))
                meet = n;
        if (meet < 0 || meet == target) {
            // The ink is thicker than the discs here, or has no path at all: the skeleton cannot help.
            for (std::size_t i = 0; i < m_ink.cells.size(); ++i)
                if (m_ink.cells[i] && distance[i] > enough &&
                    hypot2(double(i % w) + 0.5 - pixel.x(), double(i / w) + 0.5 - pixel.y()) < m_halfWidth)
                    hopeless[i] = 1;
            continue;
        }
        std::vector<int> out; // meet (excluded) -> target; the walk started at the target
        for (int n = reach.previous[meet];; n = reach.previous[n]) {
            out.push_back(n);
            if (n == target)
                break;
        }
        // Prefer a stroke that starts or ends at the meeting node.
        std::vector<std::pair<int, int>> onChain; // (stroke, position)
        for (std::size_t s = 0; s < m_chains.size(); ++s)
            for (std::size_t k = 0; k < m_chains[s].size(); ++k)
                if (m_chains[s][k] == meet)
                    onChain.emplace_back(int(s), int(k));
        std::pair<int, int> at = onChain.front();
        for (const auto& sk : onChain)
            if (sk.second == 0 || sk.second + 1 == int(m_chains[sk.first].size()))
                at = sk;
        std::vector<int>& chain = m_chains[at.first];
        // Meeting a chain just short of its end (a wait at a tip, a hook of the snap) counts as at the end:
        // the pen goes on to the target and does not come back.
        const auto arc = [&](std::size_t from, std::size_t to) {
            double length = 0;
            for (std::size_t k = from; k < to; ++k)
                length += norm(m_skel.at[chain[k + 1]] - m_skel.at[chain[k]]);
            return length;
        };
        const std::size_t k = std::size_t(at.second);
        if (k == 0 || arc(0, k) < m_halfWidth) {
            chain.erase(chain.begin(), chain.begin() + std::ptrdiff_t(k));
            chain.insert(chain.begin(), out.rbegin(), out.rend());
        } else if (k + 1 == chain.size() || arc(k, chain.size() - 1) < m_halfWidth) {
            chain.erase(chain.begin() + std::ptrdiff_t(k) + 1, chain.end());
            chain.insert(chain.end(), out.begin(), out.end());
        } else {
            std::vector<int> trip(out.begin(), out.end());
            trip.insert(trip.end(), out.rbegin() + 1, out.rend());
            trip.push_back(meet);
            chain.insert(chain.begin() + at.second + 1, trip.begin(), trip.end());
        }
        for (const int n : out)
            reached(n);
    }
}

void Fitter::runStraight(char16_t character, int stroke, std::vector<QPointF>& path) const {
    for (const StraightRun& run : straightRuns()) {
        if (run.character != character || run.stroke != stroke + 1 || path.size() < 2)
            continue;
        const QPointF first = run.through.front() * kScale;
        const QPointF last = run.through.back() * kScale;
        std::size_t from = 0;
        for (std::size_t k = 1; k < path.size(); ++k)
            if (norm(path[k] - first) < norm(path[from] - first))
                from = k;
        // The first pass near the last point: a path may come back past it later (the zigzag of ね).
        std::size_t to = path.size();
        for (std::size_t k = from + 1; k < path.size(); ++k) {
            const double d = norm(path[k] - last);
            if (to < path.size() && d > norm(path[to] - last) && d > 2 * m_halfWidth)
                break;
            if (d < 2 * m_halfWidth && (to == path.size() || d < norm(path[to] - last)))
                to = k;
        }
        if (to == path.size())
            continue;
        std::vector<QPointF> corners{path[from]};
        for (const QPointF& p : run.through)
            corners.push_back(p * kScale);
        corners.push_back(path[to]);
        std::vector<QPointF> straight;
        for (std::size_t c = 0; c + 1 < corners.size(); ++c) {
            const std::vector<QPointF> piece = resample({corners[c], corners[c + 1]}, 1.0);
            straight.insert(straight.end(), piece.begin() + (c == 0 ? 0 : 1), piece.end());
        }
        path.erase(path.begin() + std::ptrdiff_t(from), path.begin() + std::ptrdiff_t(to) + 1);
        path.insert(path.begin() + std::ptrdiff_t(from), straight.begin(), straight.end());
    }
}

double Fitter::depth(QPointF p) const {
    const int x = int(std::floor(p.x()));
    const int y = int(std::floor(p.y()));
    if (x < 0 || y < 0 || x >= m_ink.width || y >= m_ink.height || !m_ink.at(x, y))
        return 0;
    return m_toBackground[m_ink.index(x, y)];
}

// Runs a path that ends at a free tip of the skeleton straight on to near the tip of its ink.
void Fitter::runToTip(std::vector<QPointF>& path, int endNode) const {
    if (path.size() < 2 || m_skel.next[endNode].size() > 1)
        return;
    std::size_t back = path.size() - 1;
    while (back > 0 && norm(path.back() - path[back]) < 6 * kClipPixel)
        --back;
    const QPointF d = unit(path.back() - path[back]);
    const double stop = std::max(2.5 * kClipPixel, 0.25 * m_halfWidth);
    for (int k = 0; k < 200; ++k) {
        const QPointF q = path.back() + d;
        if (depth(q) < stop)
            break;
        path.push_back(q);
    }
}

// Where the ink is thicker than the discs (the bottom of a V, a brush head off the skeleton), bends the
// nearest path towards it, smoothly and only as far as the ink allows.
void Fitter::bulge(std::vector<std::vector<QPointF>>& paths) const {
    // Tighter than the skeleton walk: the ink on a coarser raster ends up to a clip pixel short of the finer
    // one.
    const double enough = m_halfWidth + 1 * kClipPixel;
    const int w = m_ink.width;
    const int h = m_ink.height;
    for (auto& p : paths)
        p = resample(p, 1.0); // a bend spans path points, one a pixel
    Grid seeds{w, h, std::vector<std::uint8_t>(m_ink.cells.size(), 0)};
    for (const auto& p : paths)
        for (const QPointF& q : p)
            seeds.cells[m_ink.index(std::clamp(int(q.x()), 0, w - 1), std::clamp(int(q.y()), 0, h - 1))] = 1;
    std::vector<float> distance = distanceTo(seeds, true);
    // Distances from the ink pixels of a window to the paths, exact up to `enough` (all that matters):
    // returns how far they lie beyond reach, summed, and stores them when `keep` is set.
    const double enough2 = enough * enough;
    const auto measure = [&](const QRect& window, bool keep) {
        std::vector<QPointF> near;
        const QRectF around = QRectF(window).adjusted(-enough - 2, -enough - 2, enough + 2, enough + 2);
        // Every other point will do: two pixels apart, they give the distance to the line within a tenth of
        // one.
        for (const auto& p : paths)
            for (std::size_t k = 0; k < p.size(); k += (k + 2 < p.size() ? 2 : 1))
                if (around.contains(p[k]))
                    near.push_back(p[k]);
        double total = 0;
        for (int y = std::max(0, window.top()); y <= std::min(h - 1, window.bottom()); ++y)
            for (int x = std::max(0, window.left()); x <= std::min(w - 1, window.right()); ++x) {
                if (!m_ink.at(x, y))
                    continue;
                const double cx = x + 0.5, cy = y + 0.5;
                double d2 = kInf;
                for (const QPointF& q : near) {
                    d2 = std::min(d2, (q.x() - cx) * (q.x() - cx) + (q.y() - cy) * (q.y() - cy));
                    if (d2 <= enough2)
                        break;
                }
                const double d = d2 <= enough2 ? enough : std::sqrt(d2);
                total += d - enough;
                if (keep)
                    distance[m_ink.index(x, y)] = float(std::min(d, double(distance[m_ink.index(x, y)])));
            }
        return total;
    };
    std::vector<char> hopeless(m_ink.cells.size(), 0);
    for (int bend = 0; bend < 40; ++bend) {
        std::size_t worst = 0;
        double worstDistance = enough;
        for (std::size_t i = 0; i < m_ink.cells.size(); ++i)
            if (m_ink.cells[i] && !hopeless[i] && distance[i] > worstDistance) {
                worstDistance = distance[i];
                worst = i;
            }
        if (worstDistance <= enough)
            return;
        const QPointF pixel(double(worst % w) + 0.5, double(worst / w) + 0.5);
        // Where to bend: the path point nearest to the pixel first, then other passes of a path near it, with
        // a long bend and then a short one.
        struct Bend {
            std::size_t stroke, at;
            double span;
        };
        std::vector<Bend> bends;
        double best = kInf;
        for (std::size_t s = 0; s < paths.size(); ++s)
            for (std::size_t k = 0; k < paths[s].size(); ++k)
                best = std::min(best, norm(paths[s][k] - pixel));
        for (std::size_t s = 0; s < paths.size(); ++s) {
            std::vector<std::size_t> local;
            for (std::size_t k = 0; k < paths[s].size(); ++k) {
                const double d = norm(paths[s][k] - pixel);
                const bool minimum = (k == 0 || d <= norm(paths[s][k - 1] - pixel)) &&
                                     (k + 1 == paths[s].size() || d <= norm(paths[s][k + 1] - pixel));
                if (minimum && d < best + 3 * kClipPixel + 4)
                    local.push_back(k);
            }
            for (const std::size_t k : local)
                bends.push_back({s, k, 1.5 * m_halfWidth});
        }
        std::sort(bends.begin(), bends.end(), [&](const Bend& a, const Bend& b) {
            return norm(paths[a.stroke][a.at] - pixel) < norm(paths[b.stroke][b.at] - pixel);
        });
        if (bends.size() > 3)
            bends.resize(3);
        const std::size_t longOnes = bends.size();
        for (std::size_t b = 0; b < longOnes; ++b)
            bends.push_back({bends[b].stroke, bends[b].at, 0.6 * m_halfWidth});
        double was = 0, bestShortfall = 0;
        QRect window;
        for (const Bend& b : bends) {
            std::vector<QPointF>& path = paths[b.stroke];
            const QPointF u = unit(pixel - path[b.at]);
            const double need = norm(pixel - path[b.at]) - enough + 1;
            // Every pixel whose distance the bend can change lies within reach of the bent points' old
            // places.
            QRectF reachable(pixel, pixel);
            for (std::size_t k = 0; k < path.size(); ++k)
                if (std::abs(double(k) - double(b.at)) < b.span)
                    reachable |= QRectF(path[k] - QPointF(enough + 1, enough + 1),
                                        path[k] + QPointF(enough + 1, enough + 1));
            window = reachable.toAlignedRect();
            const std::vector<QPointF> before = path;
            was = measure(window, false);
            bestShortfall = was;
            std::vector<QPointF> bestPath = path;
            for (double scale = 1; scale > 0.1; scale -= 0.25) {
                std::vector<QPointF> bent = before;
                bool inside = true;
                for (std::size_t k = 0; k < bent.size() && inside; ++k) {
                    const double along = std::abs(double(k) - double(b.at));
                    if (along >= b.span)
                        continue;
                    bent[k] += u * (need * scale * 0.5 * (1 + std::cos(M_PI * along / b.span)));
                    // Deep enough, or at least no shallower than before (a path may end right at a tip).
                    inside = depth(bent[k]) >= std::min(2 * kClipPixel, depth(before[k]));
                }
                if (!inside)
                    continue;
                path = bent;
                const double now = measure(window, false);
                if (now < bestShortfall - 1e-9) {
                    bestShortfall = now;
                    bestPath = bent;
                }
            }
            path = bestPath;
            if (bestShortfall < was)
                break;
        }
        if (bestShortfall < was) {
            for (int y = std::max(0, window.top()); y <= std::min(h - 1, window.bottom()); ++y)
                for (int x = std::max(0, window.left()); x <= std::min(w - 1, window.right()); ++x)
                    distance[m_ink.index(x, y)] = float(kInf);
            measure(window, true);
        } else {
            // Nothing bends this far: leave these pixels be.
            for (std::size_t i = 0; i < m_ink.cells.size(); ++i)
                if (m_ink.cells[i] && distance[i] > enough &&
                    hypot2(double(i % w) + 0.5 - pixel.x(), double(i / w) + 0.5 - pixel.y()) < m_halfWidth)
                    hopeless[i] = 1;
        }
    }
}

} // namespace

FittedCharacter fitToGlyph(char16_t character, const std::vector<std::vector<QPointF>>& centreLines,
                           const QRawFont& font) {
    return Fitter(character, centreLines, font).result();
}

} // namespace clipgen::fit
