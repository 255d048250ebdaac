#pragma once
// A picture on its way to the screen, with the memory its pixels live in.
//
// Made by the frame source (PicturePool pictures carry the pool's buffer they live in) and handed to the
// picture sink. Copies share both the pixels and the memory; the memory lives as long as any copy, so
// whoever holds a picture knows its memory without looking it up. Any thread may release one.

#include <cstdint>
#include <memory>
#include <utility>

#include <QImage>
#include <QRect>

#include "playback/SharedMemory.h"

namespace playback {

// A picture and the memory its pixels live in, when that is a block of its own (SharedMemory, which another
// process could map). Copies share both.
struct Picture {
    Picture() = default;
    // A picture in memory of its own (a newPicture() or any QImage): it has no memory to share.
    Picture(QImage picture) : image(std::move(picture)) {} // NOLINT(google-explicit-constructor)
    Picture(QImage picture, std::shared_ptr<const SharedMemory> shared)
        : image(std::move(picture)), memory(std::move(shared)) {}

    bool isNull() const { return image.isNull(); }

    QImage image;
    std::shared_ptr<const SharedMemory> memory; // null when the pixels are in ordinary memory
    // Which conversion made it (0: not known), and the part (device pixels) in which it differs from the
    // picture made by conversion `changedFrom`, the one converted just before it. Whoever shows that
    // picture needs to redraw only `changed` for this one; anyone else redraws it all.
    std::uint64_t serial = 0;
    std::uint64_t changedFrom = 0;
    QRect changed;
};

} // namespace playback
