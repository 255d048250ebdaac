/*
 * Draws test frames that carry their own number, encodes them through clipgen::AsfWriter, and
 * reads the number back out of a picture. writeFixtureClip checks the parameters, fills in the
 * writer's settings, then passes it one drawFrame image at a time with its start and length before
 * calling finish(). drawFrame and frameShownIn share barRect and the eight-block layout, so a
 * change to the picture has to be made in both.
 */
#include "tests/support/FixtureClip.h"

#include <algorithm>
#include <filesystem>
#include <stdexcept>

extern "C" {
#include <libavcodec/codec_id.h>
}

#include <QFile>
#include <QPainter>

#include "tools/clipgen/AsfWriter.h"

namespace testsupport {
namespace {

// The picture's three grey levels; the encoder codes them as the luma 235, 57 and 16 of BT.601's limited
// range, as the decoders expect.
constexpr QRgb kWhite = qRgb(kFixtureBarGrey, kFixtureBarGrey, kFixtureBarGrey);
constexpr QRgb kGround = qRgb(kFixtureGroundGrey, kFixtureGroundGrey, kFixtureGroundGrey);
constexpr QRgb kBlack = qRgb(0, 0, 0);
// Frame 256 would draw the same blocks as frame 0.
constexpr int kCounterBits = 8;

AVCodecID codecId(FixtureCodec codec) {
    switch (codec) {
    case FixtureCodec::Wmv1:
        return AV_CODEC_ID_WMV1;
    case FixtureCodec::Wmv2:
        return AV_CODEC_ID_WMV2;
    case FixtureCodec::MsMpeg4v3:
        return AV_CODEC_ID_MSMPEG4V3;
    }
    return AV_CODEC_ID_NONE;
}

QImage drawFrame(const FixtureClip& clip, int index) {
    QImage image(clip.width, clip.height, QImage::Format_RGB32);
    QPainter painter(&image);
    const int counterTop = clip.height * 3 / 4;
    painter.fillRect(QRect(0, 0, clip.width, counterTop), kGround);
    painter.fillRect(clip.barRect(index).intersected(QRect(0, 0, clip.width, counterTop)), kWhite);
    const int blockWidth = clip.width / kCounterBits;
    for (int bit = 0; bit < kCounterBits; ++bit) {
        // Frame 5 is 00000101, so blocks 5 and 7 from the left turn white.
        const bool set = (index >> (kCounterBits - 1 - bit)) & 1;
        painter.fillRect(QRect(bit * blockWidth, counterTop, blockWidth, clip.height - counterTop),
                         set ? kWhite : kBlack);
    }
    // Whatever the counter's whole blocks leave over at the right.
    painter.fillRect(QRect(kCounterBits * blockWidth, counterTop, clip.width, clip.height), kBlack);
    return image;
}

} // namespace

QRect FixtureClip::barRect(int frame) const {
    // Clearing the lowest bit keeps the bar's edges on even pixels; 160 pixels and 8 frames give a
    // bar 20 wide.
    const int barWidth = std::max(4, width / std::max(frameCount, 1)) & ~1;
    // Spreads the bars so that the last one ends at the right edge: frame 3 of 8 starts at 3 * 140
    // / 7 = 60, frame 7 at 140. A single frame takes 0, which avoids dividing by zero.
    const int left = frameCount > 1 ? (frame * (width - barWidth) / (frameCount - 1)) & ~1 : 0;
    return QRect(left, 0, barWidth, height * 3 / 4);
}

int FixtureClip::frameTimeMs(int frame) const {
    if (!frameTimesMs.empty())
        return frameTimesMs.at(static_cast<size_t>(frame));
    // Multiplying first keeps rounding from adding up: at 30 fps the stamps are 0, 33, 66, 100.
    return frame * 1000 / fps;
}

int FixtureClip::frameAtMs(int ms) const {
    // A time before the first stamp gives frame 0 and one past the end gives the last frame. At 25
    // fps, 79 ms is still frame 1. The walk relies on increasing timestamps.
    int frame = 0;
    while (frame + 1 < frameCount && frameTimeMs(frame + 1) <= ms)
        ++frame;
    return frame;
}

int FixtureClip::durationMs() const {
    return frameTimeMs(frameCount - 1) + 1000 / fps;
}

int FixtureClip::frameShownIn(const QImage& image, const QRect& rect) const {
    if (rect.isEmpty())
        return -1;
    auto greyAt = [&](double clipX, double clipY) {
        const QPoint point(rect.left() + static_cast<int>(clipX * rect.width() / width),
                           rect.top() + static_cast<int>(clipY * rect.height() / height));
        return image.valid(point) ? qGray(image.pixel(point)) : -1;
    };
    const int counterTop = height * 3 / 4;
    // The integer division has to match drawFrame's, or the samples drift off the blocks.
    const double blockWidth = width / kCounterBits;
    int frame = 0;
    for (int bit = 0; bit < kCounterBits; ++bit) {
        const int grey = greyAt((bit + 0.5) * blockWidth, (counterTop + height) / 2.0);
        if (grey > 170)
            frame |= 1 << (kCounterBits - 1 - bit);
        else if (grey < 0 || grey > 60) // neither white nor black
            return -1;
    }
    if (frame >= frameCount)
        return -1;
    // The ground's grey also passes as a clear bit, so a blank picture reads as frame 0; the bar
    // check turns it away.
    const QRectF bar = barRect(frame);
    const int barGrey = greyAt(bar.center().x(), bar.center().y());
    return barGrey > 170 ? frame : -1;
}

void writeFixtureClip(const QString& path, const FixtureClip& clip) {
    // Checked first because durationMs divides by fps and looks up the last frame's time.
    if (clip.width <= 0 || clip.height <= 0 || clip.width % 2 || clip.height % 2 || clip.frameCount <= 0 ||
        clip.fps <= 0 || (!clip.frameTimesMs.empty() && clip.frameTimesMs.size() != size_t(clip.frameCount)))
        throw std::invalid_argument("fixture clip: bad parameters");

    clipgen::AsfWriter::Settings settings;
    settings.width = clip.width;
    settings.height = clip.height;
    settings.ticksPerSecond = 1000; // timestamps in ms, as ASF stores them
    settings.codec = codecId(clip.codec);
    settings.quantiser = 8;
    settings.keyFrameInterval = 12; // key frames now and then, so that a damaged copy recovers
    settings.packetSize = 3200;     // several packets even for a short clip, as damaged copies want
    for (int ms : clip.markersMs)
        settings.markers.push_back(ms / 1000.0);
    settings.duration = clip.durationMs() / 1000.0;
    clipgen::AsfWriter writer(std::filesystem::path(QFile::encodeName(path).toStdString()), settings);
    for (int i = 0; i < clip.frameCount; ++i) {
        // A frame lasts until the next one's stamp: times 0, 100, 400 at 25 fps give lengths 100,
        // 300 and 40.
        const int end = i + 1 < clip.frameCount ? clip.frameTimeMs(i + 1) : clip.durationMs();
        writer.addFrame(drawFrame(clip, i), clip.frameTimeMs(i), end - clip.frameTimeMs(i));
    }
    writer.finish();
}

} // namespace testsupport
