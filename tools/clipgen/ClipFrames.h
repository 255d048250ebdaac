#pragma once
// The pictures of a clip: the stroke library's drawing of a character, placed in a full-size frame.
//
// Frames are 1040 x 720; the panel shows them at half size and crops the rightmost 16 columns, so the
// 640-pixel writing box is centred in the 1024 columns that are seen.

#include <QImage>
#include <QRectF>

#include "strokes/Character.h"
#include "strokes/StrokeLibrary.h"
#include "strokes/Timeline.h"

namespace clipgen {

inline constexpr int kFrameWidth = 1040;
inline constexpr int kFrameHeight = 720;
inline const QRectF kWritingBox((1024 - 640) / 2.0, (kFrameHeight - 640) / 2.0, 640, 640);

// The frame at `seconds` into the animation of `character`, as a Format_RGB32 image. `library` gives the
// digits of the stroke numbers.
QImage clipFrame(const strokes::Character& character, const strokes::Timeline& timeline, double seconds,
                 const strokes::StrokeLibrary& library);

} // namespace clipgen
