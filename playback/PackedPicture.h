#pragma once
// A picture kept for later in run-length form: the frame source keeps the picture at each stroke start for
// the whole play, and these pictures are mostly runs of one colour (the paper, the box, the strokes), so
// packed they take a sixth of the memory or less. Lossless: unpacked, every pixel is as it was.
//
// Threads: any, one at a time per object. Owns its runs; holds no reference to the picture it was made of.

#include <cstdint>
#include <vector>

#include <QSize>

#include "playback/Picture.h"

namespace playback {

class PackedPicture {
public:
    PackedPicture() = default;
    // Packs picture (Format_RGB32; alpha is not kept). A null picture, or one in another format, packs to a
    // null one.
    explicit PackedPicture(const Picture& picture);

    bool isNull() const { return m_size.isEmpty(); }
    QSize size() const { return m_size; }
    qreal devicePixelRatio() const { return m_ratio; }
    // The bytes the runs take.
    std::size_t packedBytes() const { return m_runs.size() * sizeof(Run); }

    // The picture as it was packed, in memory of its own; a null picture when null or out of memory.
    Picture unpack() const;

private:
    struct Run {
        std::uint32_t length;
        std::uint32_t pixel;
    };
    QSize m_size;
    qreal m_ratio = 1.0;
    std::vector<Run> m_runs; // row after row, a run may go on into the next row
};

} // namespace playback
