#include "playback/PackedPicture.h"

#include <algorithm>

#include "playback/FramePicture.h"

namespace playback {

PackedPicture::PackedPicture(const Picture& picture) {
    const QImage& image = picture.image;
    if (image.isNull() || image.format() != QImage::Format_RGB32)
        return;
    // The run being measured lives in locals, so the loop over the pixels touches only the row it reads; a
    // run is stored once it ends. This runs on the UI thread at each stroke start of a play.
    constexpr std::uint32_t kOpaque = 0xff000000U;
    std::uint32_t pixel = 0;
    std::uint32_t length = 0;
    const int width = image.width();
    for (int y = 0; y < image.height(); ++y) {
        const auto* line = reinterpret_cast<const std::uint32_t*>(image.constScanLine(y));
        for (int x = 0; x < width;) {
            if (length == 0 || (line[x] | kOpaque) != pixel) {
                if (length != 0)
                    m_runs.push_back({length, pixel});
                pixel = line[x] | kOpaque;
                length = 0;
            }
            const int start = x;
            while (x < width && (line[x] | kOpaque) == pixel)
                ++x;
            length += static_cast<std::uint32_t>(x - start);
        }
    }
    if (length != 0)
        m_runs.push_back({length, pixel});
    m_runs.shrink_to_fit();
    m_size = image.size();
    m_ratio = image.devicePixelRatio();
}

Picture PackedPicture::unpack() const {
    if (isNull())
        return {};
    QImage image = newPicture(m_size, m_ratio);
    if (image.isNull())
        return {};
    auto run = m_runs.begin();
    std::uint32_t left = run == m_runs.end() ? 0 : run->length;
    for (int y = 0; y < m_size.height(); ++y) {
        auto* line = reinterpret_cast<std::uint32_t*>(image.scanLine(y));
        for (int x = 0; x < m_size.width();) {
            if (run == m_runs.end())
                return {}; // cannot happen: the runs cover every pixel
            const int count = static_cast<int>(std::min<std::uint32_t>(left, m_size.width() - x));
            std::fill_n(line + x, count, run->pixel);
            x += count;
            left -= static_cast<std::uint32_t>(count);
            if (left == 0 && ++run != m_runs.end())
                left = run->length;
        }
    }
    return image;
}

} // namespace playback
