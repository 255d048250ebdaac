/*
 * Filled outlines become grids of 0/1 cells here, and those grids are then measured. A path is
 * painted without antialiasing and thresholded; the resulting grid can be turned into a map of
 * straight-line distances or thinned to its skeleton. Both take the grid by const reference and
 * return new data, so they can run in either order on the same raster.
 */
#include "tools/clipgen/fit/Raster.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include <QImage>
#include <QPainter>

namespace clipgen::fit {

namespace {

// One row or column of the squared distance transform (Felzenszwalb and Huttenlocher): d[q] = min_p f[p] +
// (q-p)^2.
void squaredDistance1d(const std::vector<double>& f, std::vector<double>& d, std::vector<int>& v,
                       std::vector<double>& z) {
    const int n = static_cast<int>(f.size());
    // Position where the parabola rooted at q drops below the one rooted at p, for p < q. Both
    // heights must be finite, since infinity minus infinity would give NaN.
    const auto meet = [&](int q, int p) {
        return ((f[q] + double(q) * q) - (f[p] + double(p) * p)) / (2.0 * (q - p));
    };
    int k = 0;
    v[0] = 0;
    z[0] = -std::numeric_limits<double>::infinity();
    z[1] = std::numeric_limits<double>::infinity();
    for (int q = 1; q < n; ++q) {
        double s = meet(q, v[k]);
        // A parabola overtaken before its own stretch begins is nowhere lowest, so it is dropped.
        // The infinite z[0] stops k from going below 0.
        while (s <= z[k]) {
            --k;
            s = meet(q, v[k]);
        }
        ++k;
        v[k] = q;
        z[k] = s;
        z[k + 1] = std::numeric_limits<double>::infinity();
    }
    // Parabola v[k] is lowest from z[k] to z[k + 1]. With zeros at 0 and 3 and huge values
    // between, the boundary is 9 / 6 = 1.5, giving 0, 1, 1, 0.
    k = 0;
    for (int q = 0; q < n; ++q) {
        while (z[k + 1] < q)
            ++k;
        const double dq = q - v[k];
        d[q] = dq * dq + f[v[k]];
    }
}

} // namespace

Grid rasterise(const QPainterPath& path, double scale, int size) {
    QImage image(size, size, QImage::Format_Grayscale8);
    image.fill(0);
    {
        // The inner scope ends the painter before the pixels are read.
        QPainter p(&image);
        p.setRenderHint(QPainter::Antialiasing, false);
        p.scale(scale, scale);
        p.fillPath(path, Qt::white);
    }
    Grid grid{size, size, std::vector<std::uint8_t>(std::size_t(size) * size)};
    for (int y = 0; y < size; ++y) {
        const uchar* row = image.constScanLine(y);
        for (int x = 0; x < size; ++x)
            grid.cells[grid.index(x, y)] = row[x] > 127 ? 1 : 0;
    }
    return grid;
}

// Distances are in cells, to the nearest cell whose state equals `set`; matching cells get 0.
std::vector<float> distanceTo(const Grid& grid, bool set) {
    const int w = grid.width;
    const int h = grid.height;
    // Finite, yet above any squared distance in the grid. If no cell matches, every result is 2 *
    // (w + h).
    const double far = double(w + h) * double(w + h) * 4.0;
    std::vector<double> out(std::size_t(w) * h);
    for (std::size_t i = 0; i < out.size(); ++i)
        out[i] = ((grid.cells[i] != 0) == set) ? 0.0 : far;
    const int n = std::max(w, h);
    std::vector<double> f(n), d(n), z(n + 1);
    std::vector<int> v(n);
    // The length of f tells the transform how many cells to process; v and z keep the longer
    // side's size.
    f.resize(h), d.resize(h);
    for (int x = 0; x < w; ++x) {
        for (int y = 0; y < h; ++y)
            f[y] = out[std::size_t(y) * w + x];
        squaredDistance1d(f, d, v, z);
        for (int y = 0; y < h; ++y)
            out[std::size_t(y) * w + x] = d[y];
    }
    f.resize(w), d.resize(w);
    for (int y = 0; y < h; ++y) {
        std::copy_n(out.begin() + std::ptrdiff_t(y) * w, w, f.begin());
        squaredDistance1d(f, d, v, z);
        for (int x = 0; x < w; ++x)
            out[std::size_t(y) * w + x] = d[x];
    }
    std::vector<float> distances(out.size());
    std::transform(out.begin(), out.end(), distances.begin(), [](double s) { return float(std::sqrt(s)); });
    return distances;
}

Grid skeleton(const Grid& ink) {
    Grid g = ink;
    std::vector<std::size_t> live;
    for (int y = 0; y < g.height; ++y)
        for (int x = 0; x < g.width; ++x)
            if (g.at(x, y))
                live.push_back(g.index(x, y));
    std::vector<std::size_t> doomed;
    bool changed = true;
    while (changed) {
        changed = false;
        for (int pass = 0; pass < 2; ++pass) {
            // Removals are collected first, so each decision in a pass sees the same grid.
            doomed.clear();
            for (const std::size_t i : live) {
                const int x = int(i % g.width);
                const int y = int(i / g.width);
                // Neighbours P2..P9 clockwise from north.
                const int p[8] = {g.at(x, y - 1), g.at(x + 1, y - 1), g.at(x + 1, y), g.at(x + 1, y + 1),
                                  g.at(x, y + 1), g.at(x - 1, y + 1), g.at(x - 1, y), g.at(x - 1, y - 1)};
                int count = 0, transitions = 0;
                for (int k = 0; k < 8; ++k) {
                    count += p[k];
                    transitions += (p[k] == 0 && p[(k + 1) % 8] == 1);
                }
                // Keeps line ends and isolated cells, deep interior cells, and cells whose removal
                // could break a connection.
                if (count < 2 || count > 6 || transitions != 1)
                    continue;
                // The passes peel opposite sides. In a bar two cells thick, pass 0 takes the lower
                // row and spares the upper; one combined pass would erase both.
                const bool keep = pass == 0 ? (p[0] && p[2] && p[4]) || (p[2] && p[4] && p[6])
                                            : (p[0] && p[2] && p[6]) || (p[0] && p[4] && p[6]);
                if (!keep)
                    doomed.push_back(i);
            }
            for (const std::size_t i : doomed)
                g.cells[i] = 0;
            if (!doomed.empty()) {
                changed = true;
                live.erase(
                    std::remove_if(live.begin(), live.end(), [&](std::size_t i) { return !g.cells[i]; }),
                    live.end());
            }
        }
    }
    return g;
}

} // namespace clipgen::fit
