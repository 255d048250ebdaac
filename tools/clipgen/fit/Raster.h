#pragma once
// Binary pictures of a glyph and the measures the fit works with: distance transforms and a one-pixel
// skeleton.
//
// Pixel (x, y) covers [x, x + 1) x [y, y + 1); its centre is (x + 0.5, y + 0.5).

#include <cstdint>
#include <vector>

#include <QPainterPath>

namespace clipgen::fit {

struct Grid {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> cells; // row-major, non-zero = set

    bool at(int x, int y) const {
        return x >= 0 && y >= 0 && x < width && y < height && cells[std::size_t(y) * width + x] != 0;
    }
    std::size_t index(int x, int y) const { return std::size_t(y) * width + x; }
};

// The pixels whose centres lie inside `path` (box units) drawn at `scale` pixels per unit on a size x size
// grid.
Grid rasterise(const QPainterPath& path, double scale, int size);

// For every pixel, the Euclidean distance from its centre to the centre of the nearest pixel whose state is
// `set` (set or clear). Where there is no such pixel the distance is larger than the grid's diagonal.
std::vector<float> distanceTo(const Grid& grid, bool set);

// A thinning of `ink` to 8-connected lines one pixel wide that keep its topology (Zhang and Suen's method).
Grid skeleton(const Grid& ink);

} // namespace clipgen::fit
