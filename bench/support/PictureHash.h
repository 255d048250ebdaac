#pragma once
// The hash by which a benchmark tells which frame a paint showed: the same function hashes the reference
// frames and the window's backing store.

#include <cstdint>

#include <QImage>
#include <QRect>

namespace bench {

// A hash of the colour of every pixel of image inside rect (alpha ignored, so it does not matter whether
// the image is RGB32 or premultiplied ARGB32).
std::uint64_t pictureHash(const QImage& image, QRect rect);

} // namespace bench
