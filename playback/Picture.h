#pragma once
// A picture on its way to the screen, with the memory its pixels live in.
//
// Made by the frame source (PicturePool pictures carry their shared memory) and by whoever scales a frame;
// handed to the picture sink, which may put it to the X server straight from that memory. Copies share
// both the pixels and the memory; the memory lives as long as any copy. Any thread may release one.

#include <memory>
#include <utility>

#include <QImage>

#include "playback/SharedMemory.h"

namespace playback {

// A picture and the memory its pixels live in, when that memory can be shared with the X server: a picture
// goes to the screen from its own memory without anyone looking it up. Copies share both.
struct Picture {
    Picture() = default;
    // A picture in memory of its own (a newPicture() or any QImage): it has no memory to share.
    Picture(QImage picture) : image(std::move(picture)) {} // NOLINT(google-explicit-constructor)
    Picture(QImage picture, std::shared_ptr<const SharedMemory> shared)
        : image(std::move(picture)), memory(std::move(shared)) {}

    bool isNull() const { return image.isNull(); }

    QImage image;
    std::shared_ptr<const SharedMemory> memory; // null when the pixels are in ordinary memory
};

} // namespace playback
