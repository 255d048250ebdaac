#pragma once
// The frame source: the open clip's decoder and decoding thread, the frames on their way to the screen
// and the pictures made of them. The media device's schedule asks it for frames in order and says when
// they are due; the source never looks at a clock.
//
// Frames: the shown frame (the picture at the position) and the next one, each with its clip time on the
// frames' own scale (the first frame is at 0; damaged timestamps are mended so that they never go back or
// jump more than five seconds or past the declared end). After the last frame comes the clip's end time.
//
// Pictures: Format_RGB32 at the picture size (device pixels) the display asks for; a frame at another size
// is scaled with an area filter, bicubic when enlarging. Frames decoded by the thread come with their
// picture already made, and only with it (the decoder's buffer is given back at once): one made before the
// picture size changed is scaled from that picture, smoothly. Every picture carries its memory (Picture.h).
//
// Half size: when the picture size is at most half the clip's size both ways and the codec can (WMV1), the
// decoder decodes straight to half size. The choice is made whenever decoding starts from the clip's start:
// at open (half size, as the window shows clips, since no display is known yet), on a rewind, and by
// fitToPictureSize() while only the first frame has been decoded.
//
// Strokes: the clip's markers are the start times of its strokes; the picture at each start is kept as it
// is passed, at the picture size (packed, PackedPicture.h), so that the schedule can show a stroke's start
// at once. The decoder, which can only go forward from the clip's one key frame, then catches up in short
// turns of the event loop.
//
// Threads: UI thread only. runAhead() lets a thread of its own (DecodeAhead) decode and convert ahead;
// halt() and close() return only once that thread no longer touches the clip.
// Owns: the decoder and the file it holds (from open() to close()), the decoding thread, the frames; the
// scalers and picture memory are kept from clip to clip.

#include <memory>
#include <vector>

#include <QSize>
#include <QString>

#include "base/UniqueFd.h"
#include "playback/ClipDecoder.h"
#include "playback/DecodeAhead.h"
#include "playback/PackedPicture.h"
#include "playback/Picture.h"

namespace playback {

class FrameSource {
public:
    FrameSource();
    ~FrameSource();
    FrameSource(const FrameSource&) = delete;
    FrameSource& operator=(const FrameSource&) = delete;

    // Opens `file` (or fileName when `file` is empty; see ClipDecoder) and decodes its first frame (at half
    // size where the codec can). Throws MediaError as ClipDecoder does, and NotAClip when no frame decodes;
    // the source is then closed. The clip's header is read once.
    void open(const QString& fileName, base::UniqueFd file);
    // Ends the thread and releases the decoder and its file. Does nothing when closed.
    void close();
    bool isOpen() const { return m_decoder != nullptr; }
    // The size the clip's header declares.
    QSize clipSize() const;
    // How many times the clip's header has been read and its decoder made since open(): once, unless the
    // half-size choice or a step back made it go back to the start.
    int streamOpens() const { return m_streamOpens; }

    // The size (device pixels) and pixel ratio pictures are made at; an empty size: no pictures (the clip is
    // drawn nowhere). Takes effect for pictures made from now on.
    void setPictureSize(QSize size, qreal ratio);
    QSize pictureSize() const { return m_pictureSize; }
    // Goes back to the start to decode at the size the picture size wants, when only the first frame has been
    // decoded and the decoder is not already at that size; true when it did. Throws as rewind().
    bool fitToPictureSize();

    // The duration the clip declares (seconds), or a negative value when it declares none.
    double declaredEnd() const { return m_declaredEnd; }
    // Stroke start times on the frames' scale, ascending, each once; empty when the clip has none.
    const std::vector<double>& strokeStarts() const { return m_strokeStarts; }
    // The index of the stroke starting at clipTime, or -1.
    int strokeAt(double clipTime) const;
    // The kept picture of that stroke's start at the picture size, or nullptr. Kept packed and unpacked here
    // (about 1 ms): the pointer is good until the next call or until the clip is closed.
    const Picture* keptPicture(int stroke) const;

    bool hasShown() const { return m_hasShown; }
    double shownTime() const { return m_shownTime; }
    // Whether the next frame has been decoded (decodeNext()), and its time.
    bool hasNext() const { return m_hasNext; }
    double nextTime() const { return m_nextTime; }
    // Whether decoding has ended (the clip's end, or a failure); endTime() is then known.
    bool decodingEnded() const { return m_decodingEnded; }
    bool failed() const { return m_failed; }
    double endTime() const { return m_endTime; }

    // Decodes the frame after the shown one; false at the end or on failure.
    bool decodeNext();
    // The next frame becomes the shown one (keeping stroke pictures it passes).
    void advance();
    // The last frame has been shown and the clip's end reached: its picture is kept for every start it
    // covers.
    void reachedEnd();
    // Positions the decoder so that the shown frame is the picture at clipTime, going back when it is past.
    // Throws as rewind().
    void decodeTo(double clipTime);
    // The kept picture of a stroke start has been shown in place of the frame at clipTime: the decoder
    // is left behind, to catch up in short turns (catchUpSome(), from the event loop) or at once (catchUp()).
    void showedKeptPicture(double clipTime);
    // Brings the decoder to the position showedKeptPicture() left it behind at; does nothing otherwise.
    // Throws as rewind().
    void catchUp();
    // One short turn of that: a few frames at most, so that the window stays responsive. True when more
    // turns are needed. Throws as rewind().
    bool catchUpSome();
    bool isBehind() const { return m_behind || m_lagging; }
    // Goes back to the clip's first frame, at the size the picture size wants. Throws MediaError as open();
    // the caller closes the device then.
    void rewind();

    // The picture of the shown frame at the picture size: the one made ahead, else scaled now (and remembered
    // for the shown frame). A null picture when there is no shown frame, no picture size, or no memory.
    Picture shownPicture();

    // Lets the thread decode and convert ahead at the picture size. Does nothing when closed.
    void runAhead();
    // Stops the thread before it returns; frames already decoded stay.
    void halt();
    // How many frames wait decoded ahead, beyond the next one.
    int framesAhead() const { return m_ahead ? m_ahead->queued() : 0; }

private:
    void resetDecoding();
    void takeFirstFrame();
    double normalizedTime(double rawSeconds);
    bool wantsHalfSize() const;
    bool fits(const Picture& picture) const;
    bool fits(const PackedPicture& picture) const;
    void keepStrokePictures(double nextFrameTime);

    struct Converters;
    std::unique_ptr<Converters> m_converters; // kept from clip to clip: a scaler is slow to set up
    std::unique_ptr<ClipDecoder> m_decoder;
    std::unique_ptr<DecodeAhead> m_ahead; // decodes with m_decoder; declared after it, so destroyed first
    struct Frames;
    std::unique_ptr<Frames> m_frames;
    QSize m_pictureSize;
    qreal m_ratio = 1.0;
    int m_streamOpens = 0;

    double m_shownTime = 0.0;
    double m_nextTime = 0.0;
    bool m_hasShown = false;
    bool m_hasNext = false;
    bool m_failed = false;
    bool m_decodingEnded = false;
    double m_origin = 0.0;       // raw timestamp of the clip's first frame
    double m_lastTime = 0.0;     // normalised time of the last decoded frame
    double m_lastGap = 0.0;      // between the last two decoded frames
    double m_framePeriod = -1.0; // nominal, from the stream's frame rate; negative when unknown
    double m_endTime = 0.0;
    double m_declaredEnd = -1.0;
    bool m_firstDecoded = false;
    int m_framesDecoded = 0; // since the decoder's last start

    std::vector<double> m_strokeStarts;
    // Per stroke start: its picture at the picture size, or null; packed, as they are kept for the whole
    // play.
    std::vector<PackedPicture> m_strokePictures;
    // The last one keptPicture() unpacked, and its stroke (-1: none).
    mutable Picture m_unpacked;
    mutable int m_unpackedStroke = -1;
    double m_catchUpTo = 0.0;
    bool m_behind = false;  // a kept picture was shown; the decoder is still elsewhere
    bool m_lagging = false; // rewound for that picture, but not yet decoded up to it
};

} // namespace playback
