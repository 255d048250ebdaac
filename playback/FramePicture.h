#pragma once
// Turns a decoded frame into a picture that paints without another conversion: Format_RGB32 at the
// picture's size, scaled with an area filter when shrinking (it keeps thin strokes) and bicubic when
// enlarging; a frame already at the picture's size is only converted.

#include <QImage>

#include "playback/FFmpegHandles.h"

namespace playback {

// A picture of size (device pixels) and device pixel ratio ratio, in Format_RGB32, with room for the
// converter (see convertFrame()); null when it cannot be allocated.
QImage newPicture(QSize size, qreal ratio);

// Fills picture, made by newPicture(), from frame; scaler is the cached context, kept by the caller between
// calls. False when the scaler cannot be made or fails.
bool convertFrame(SwsContextUPtr& scaler, const AVFrame& frame, QImage& picture);

} // namespace playback
