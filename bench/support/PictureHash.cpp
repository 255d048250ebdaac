/*
 * Folds the 24 colour bits of each pixel in the rectangle, row by row, into one 64-bit value.
 */
#include "bench/support/PictureHash.h"

namespace bench {

std::uint64_t pictureHash(const QImage& image, QRect rect) {
    const QImage pixels = image.depth() == 32 ? image : image.convertToFormat(QImage::Format_RGB32);
    // Keeps the reads inside the picture; an empty overlap returns the starting value.
    rect &= pixels.rect();
    std::uint64_t hash = 14695981039346656037ULL; // FNV-1a
    for (int y = rect.top(); y <= rect.bottom(); ++y) {
        const auto* line = reinterpret_cast<const std::uint32_t*>(pixels.constScanLine(y));
        for (int x = rect.left(); x <= rect.right(); ++x)
            hash = (hash ^ (line[x] & 0x00ffffffU)) * 1099511628211ULL;
    }
    return hash;
}

} // namespace bench
