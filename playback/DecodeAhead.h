#pragma once
// Decodes a clip's frames ahead of the media device on a thread of its own and converts each into a picture
// of the display's size, so that presenting a frame on the UI thread is only a hand-over and a busy UI
// thread does not make frames late.
//
// Order: take() hands out the decoder's results strictly in decoding order, whoever decoded them: from the
// queue, or decoded on the calling thread when the queue is empty and the thread is not running. Which
// thread decoded a frame changes nothing but whether its picture is ready.
//
// The thread decodes only between run() and halt(), and only until kDepth results wait in the queue or the
// clip has ended or failed; a run() starts it filling the queue, and so does the queue going down to
// kRefillAt. halt() is synchronous: when it returns the thread is not using the decoder and
// will not until the next run(); results already queued stay queued. The thread ends with this object.
//
// Threads: every member function is called from one thread (the UI thread); the decoder is used by this
// object only, from whichever thread holds it.

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <thread>

#include <QImage>
#include <QSize>

#include "playback/ClipDecoder.h"
#include "playback/FFmpegHandles.h"
#include "playback/FramePicture.h"

namespace playback {

// What converting frames needs and is worth keeping from one clip to the next: a scaler is slow to set up,
// and pictures' memory is best used again. Used only by the thread that holds the decoder.
struct FrameConverter {
    SwsContextUPtr scaler;
    PicturePool pictures;
    std::uint64_t conversions = 0; // the serial of the last picture made
    Picture last;                  // that picture, to find what the next one changes
    AVFrameUPtr lastFrame;         // the frame it was made of (a reference), or null
};

class DecodeAhead {
public:
    // Results waiting at most; enough to ride out a UI thread held up for a few frames.
    // Each is a picture (750 KiB at the window's size).
    static constexpr int kDepth = 5;
    // Once the queue is full, the thread sleeps until it has gone down to this many and then fills it again:
    // woken every fourth frame instead of every frame, so that it decodes a run of frames while its caches
    // are warm (a wake-up costs the decoding thread more than the switch itself), while one frame waits
    // here and the next one is with the device.
    static constexpr int kRefillAt = 1;

    struct Result {
        ClipDecoder::Result kind = ClipDecoder::Result::Failure;
        AVFrameUPtr frame;    // the frame, when kind is Frame and no picture was made of it
        double rawTime = 0.0; // its presentation time from the decoder (NaN when it has none)
        // The frame in Format_RGB32 at the size asked for by run(), with what changed since the picture
        // converted before it; null when none.
        Picture picture;
    };

    // converter must outlive this object.
    DecodeAhead(ClipDecoder& decoder, FrameConverter& converter);
    DecodeAhead(const DecodeAhead&) = delete;
    DecodeAhead& operator=(const DecodeAhead&) = delete;
    // Halts and ends the thread.
    ~DecodeAhead();

    // Lets the thread decode ahead, converting each frame to pictureSize (device pixels) with ratio as the
    // pictures' device pixel ratio. A new size applies to frames decoded from now on.
    void run(QSize pictureSize, qreal ratio);
    // Stops decoding ahead (see above). Does nothing when halted already.
    void halt();
    // The next result in decoding order; waits for the thread when it is decoding that one.
    Result take();
    // Halts, drops the queued results and rewinds the decoder (see ClipDecoder::rewind, which may throw).
    void rewind(bool halfSize);
    // How many results wait in the queue.
    int queued() const;

private:
    void work();
    Result decodeOne(QSize pictureSize, qreal ratio);
    // What changed between the converter's last picture and picture, made of frame.
    QRect changedSinceLast(const AVFrame& frame, const Picture& picture) const;
    void keepAsLastFrame(const AVFrame& frame);

    ClipDecoder& m_decoder;
    FrameConverter& m_converter; // used by the thread only
    mutable std::mutex m_mutex;
    std::condition_variable m_changed;
    std::deque<Result> m_queue;
    QSize m_pictureSize;
    qreal m_ratio = 1.0;
    bool m_running = false;
    bool m_filling = false; // the thread decodes until the queue is full
    bool m_busy = false;    // someone is decoding
    bool m_ended = false;   // the last result queued was End or Failure
    bool m_quit = false;
    std::thread m_thread; // started on the first run()
};

} // namespace playback
