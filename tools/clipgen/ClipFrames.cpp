/*
 * Fills a frame with the style's paper colour and draws the character on it in the state its
 * timeline gives for the requested moment, taking number digits from the library.
 */
#include "tools/clipgen/ClipFrames.h"

#include <QPainter>

#include "strokes/Renderer.h"

namespace clipgen {

QImage clipFrame(const strokes::Character& character, const strokes::Timeline& timeline, double seconds,
                 const strokes::StrokeLibrary& library) {
    strokes::Style style;
    style.digits = &library;
    QImage image(kFrameWidth, kFrameHeight, QImage::Format_RGB32);
    image.fill(style.paper);
    QPainter painter(&image);
    strokes::drawCharacter(painter, kWritingBox, character, timeline.at(seconds), style);
    painter.end();
    return image;
}

} // namespace clipgen
