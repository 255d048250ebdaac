#pragma once
// The media device: plays one clip file at a time into a widget, with the commands of the old media-control
// API (open, where, window, put, play, stop, close) and its notifications.
//
// Threads: every function is called on the UI thread, and the schedule runs there: the clock's alarm (a
// single-shot precise timer) wakes when the next frame is due, presents it and is armed again. While a play
// runs (not paused), one thread of the device decodes the following frames and converts them to the display
// rectangle's size into a short queue (DecodeAhead), so presenting is a hand-over and a UI thread held up by
// other work finds the frames it missed ready. Whatever the thread has not done yet the UI thread does
// itself, in the same order, so the pictures and the schedule are the same either way. stop(), pause() and
// the end of a play halt the thread before they return, and close() ends it: nothing runs for a clip after
// stop() or close() returns. Notifications and stateChanged() are emitted on the UI thread only.
//
// Drawing: the device draws into a video widget of its own, a child of the display window placed at the
// display rectangle, so Qt clips it to the window and a grab of the window includes it (VideoWidget.h: on X a
// frame goes straight to the window when nothing covers the video). Without a display
// window the clip plays, keeps its timing and notifies as usual, but is drawn nowhere. Each presented frame
// is scaled into the display rectangle (in device pixels) with an area filter, bicubic when enlarging. The
// last presented frame stays visible until the clip is closed.
//
// Half-size decoding: when the display rectangle (in device pixels) is at most half the clip's size both
// ways and the codec can (WMV1), frames are decoded straight to half size and then only converted
// (or scaled a little). The choice follows the display whenever the decoder goes back to the clip's start
// (a rewind, a step back, a seek to the start) and when the display changes while only the first frame has
// been decoded and nothing plays (as after open); otherwise the frames keep the size they are decoded at
// until then, scaled to the display as any frame is.
//
// Timing: frames are presented at their timestamps (best_effort_timestamp x time base, so variable frame
// timing is honoured), the first at once. A frame whose successor is already due is decoded but not drawn,
// so delay never piles up. A play ends at the clip's declared end (one frame after its last frame when it
// declares none). Damaged timestamps cannot stall playback: one that goes backwards counts as "now", and
// no frame waits past the declared end or more than five seconds after the one before.
//
// Pace: a play can be paused and resumed (while paused nothing is decoded and no alarm is armed), the
// position can be moved to any clip time (seek), and the speed (0.25 to 1 times) stretches the timestamps;
// frames are never dropped for it. None of these ends a play or notifies: a play still ends with exactly
// one notification. The speed belongs to the device, not to a clip: it stays for every later open.
//
// Strokes: the clip's markers are the start times of its strokes. While a play is pending, nextStroke()
// plays on to the next start and pauses there, and previousStroke() shows the start of the current stroke
// (or of the one before, when already at a start) and pauses. The pictures at the stroke starts are kept
// when they are first shown or passed (one picture of the display rectangle's size per stroke, used only
// while the rectangle keeps that size), so going back shows them at once. The decoder, which can only go
// forward from the clip's one key frame, then catches up in short turns of the event loop, or at once when
// playing goes on first.

#include <cstdint>
#include <memory>
#include <vector>

#include <QImage>
#include <QObject>
#include <QPointer>
#include <QRect>
#include <QString>
#include <QTimer>

#include "base/UniqueFd.h"
#include "playback/Picture.h"
#include "playback/MediaError.h"
#include "playback/Notification.h"
#include "playback/PlaybackClock.h"

class QWidget;

namespace playback {

using base::UniqueFd;
class ClipDecoder;
class DecodeAhead;
class ShmPresenter;
class VideoWidget;

class MediaDevice : public QObject {
    Q_OBJECT

public:
    // clock: the time source and alarm of the schedule; the system's clock unless a test gives its own.
    explicit MediaDevice(QObject* parent = nullptr, std::unique_ptr<PlaybackClock> clock = {});
    // Closes the clip. A pending play's notification is dropped: its receiver goes away with the device;
    // stateChanged() is not emitted either.
    ~MediaDevice() override;

    // OPEN (wait). Closes an open clip first (a pending play is reported Aborted). The device is chosen by
    // the extension: ".wmv" and ".asf" (any case) open this device, anything else is NoDevice. Then the
    // file is opened without blocking (a FIFO there is refused, not waited on) and held until close, its
    // header read and its first frame decoded.
    // Returns once the clip is open and positioned at its start; throws MediaError (what() is the user's
    // text: FileNotFound, NoDevice, NotAClip, NoDecoder, LibraryMissing or Unknown) and leaves the device
    // closed. After open the display rectangle is the clip's frame at (0, 0) and the video is drawn
    // nowhere until setDisplayWindow().
    void open(const QString& fileName);
    // OPEN (wait) of a file that is already open: plays `file`, an open descriptor of a regular file read
    // from its start, and never opens fileName, which only chooses the device. The device owns `file`
    // from now on. An empty `file` opens fileName as above.
    void open(const QString& fileName, UniqueFd file);
    bool isOpen() const { return m_decoder != nullptr; }
    // Whether a play is in progress (its notification is still pending), paused or not.
    bool isPlaying() const { return m_playing; }
    // Whether the pending play is paused.
    bool isPaused() const { return m_playing && m_paused; }
    // Whether the position is at the end of the clip (a play has run to its end and no rewind followed).
    bool atEnd() const { return m_atEnd; }

    // WHERE destination: the rectangle (left, top, width, height) in which the device draws the clip, in
    // the display window's coordinates. Right after open it is the clip's own frame at (0, 0).
    // Throws MediaError(NotOpen) when no clip is open.
    QRect where() const;

    // WINDOW (wait): from now on the video is drawn inside window (which must outlive this clip or be
    // deleted by Qt's parent chain: the device notices). nullptr: drawn nowhere from now on.
    // The current frame is drawn at once. Throws MediaError(NotOpen) when no clip is open.
    void setDisplayWindow(QWidget* window);

    // PUT destination: the picture is scaled into rect (left, top, width, height) of the display window;
    // what falls outside the window is clipped. Throws MediaError(NotOpen) when no clip is open and
    // MediaError(Unknown) for an empty or absurdly large rectangle (the old one stays); throws MediaError (as
    // open) when the decoder goes back to the start for the new size and the clip can no longer be read (the
    // device is then closed).
    void put(const QRect& rect);

    // PLAY with NOTIFY, no WAIT. Returns at once; playing starts from the current position (at the end of
    // the clip it ends at once, as the old API does). Exactly one notified() follows for every play: when it
    // ends (Successful), fails (Failure), or is stopped, closed or re-opened (Aborted). A play issued while
    // one is pending (paused or not) stops that one (Aborted) and plays on from the same position. The
    // notification is always delivered from the event loop, never inside a call to this device. Throws
    // MediaError(NotOpen) when no clip is open.
    void play();

    // SEEK to start (wait): stops a play (Aborted) and positions the clip at its first frame, which is drawn.
    // Throws MediaError (as open) if the clip can no longer be read.
    void seekToStart();

    // STOP (wait): when it returns, playing has stopped; a pending play is reported Aborted. The position
    // stays where playing stopped. Does nothing when nothing plays or no clip is open.
    void stop();

    // PAUSE: the pending play holds its picture and clip time; nothing advances and no alarm is armed until
    // resume(). No notification. Does nothing unless a play is running.
    void pause();
    // RESUME: the paused play goes on from the same picture and clip time. Does nothing unless paused.
    // Throws MediaError (as open) if the clip can no longer be read; the device is then closed.
    void resume();

    // SEEK (wait): the position becomes clipTime (seconds, clamped to the clip), and the picture at that
    // time (the last frame at or before it) is drawn before it returns. A running play goes on from there,
    // a paused one stays paused, and a stopped device stays stopped. No notification.
    // Throws MediaError(NotOpen) when no clip is open, and MediaError (as open) if the clip can no longer be
    // read; the device is then closed.
    void seek(double clipTime);
    // The position in clip seconds: where the picture is, also while playing.
    double position() const;

    // The playback speed, 1 by default; clip time runs at speed x real time. Out of [0.25, 1] throws
    // MediaError(Unknown) and keeps the old speed. Changing it while playing goes on from the same time.
    void setSpeed(double speed);
    double speed() const { return m_speed; }

    // The start times (clip seconds, ascending) of the open clip's strokes, read from its markers; empty
    // when it has none or no clip is open.
    const std::vector<double>& strokeStarts() const { return m_strokeStarts; }
    // NEXT STROKE: a pending play (paused or not) plays on to the next stroke start and pauses there; after
    // the last start it plays to the end, which ends the play as usual. Does nothing without a pending
    // play or without stroke starts. Throws as resume().
    void nextStroke();
    // PREVIOUS STROKE: a pending play pauses at the start of the current stroke, or of the one before when
    // the position is already at a start (the clip's start before the first). Does nothing without a
    // pending play or without stroke starts. Throws as seek().
    void previousStroke();

    // CLOSE (wait): stops (a pending play is reported Aborted), removes the video widget and releases the
    // decoder and the file. Does nothing when no clip is open.
    void close();

signals:
    // The notification of a play. Emitted from the event loop (a queued call), on the UI thread.
    void notified(playback::Notification notification);
    // Playing, paused, stopped, speed or stroke starts changed. Emitted at once (inside the call that
    // changed them, or when a play ends or pauses at a stroke start), for controls that mirror the state.
    void stateChanged();

private:
    struct Frames;

    void requireOpen() const;
    void postNotification(Notification notification);
    void step();
    void finishPlay(Notification notification);
    bool decodeNext();
    double normalizedTime(double rawSeconds);
    double clipClock() const;
    std::int64_t dueAt(double clipTime) const;
    void restartClock(double clipTime);
    void showVideo();
    bool render();          // false when the picture cannot be allocated or scaled
    void renderIfPending(); // the picture left for the paint by showVideo(), if still pending
    bool showShownFrame();  // the shown frame into the video widget's picture, no repaint asked
    bool scaleShownInto(Picture& picture); // the shown frame, at pictureSize()
    QSize pictureSize() const;
    void resetDecodingState();
    void resetPlaybackState();
    // Decodes the clip's first frame and makes it the picture; closes and throws NotAClip if none decodes.
    void takeFirstFrame();
    // Positions the decoder so that the shown frame is the picture at clipTime, rewinding when it is past.
    void decodeTo(double clipTime);
    // The cached picture was shown in place of decoding: decode up to the position before going on.
    void catchUp();
    // One short turn of that catch-up from the event loop, so that going on after a step back finds the
    // decoder ready. It runs only until the decoder has reached the position.
    void catchUpSome();
    void rewindDecoder();
    // Whether the display rectangle is small enough for half-size decoding and the codec can do it.
    bool wantsHalfSize() const;
    // Rewinds to decode at the size the display wants, when the decoder is at the start and nothing plays;
    // true when it did. Throws as rewindDecoder().
    bool fitDecoderToDisplay();
    // Lets the decoding thread work ahead while a play runs, at the picture's current size.
    void decodeAhead();
    // Whether picture can be shown as it is: the display's size and pixel ratio.
    bool fitsDisplay(const Picture& picture) const;
    // Keeps the picture of the shown frame for every stroke start it covers (up to the next frame's time).
    void keepStrokePictures(double nextFrameTime);
    int strokeAt(double clipTime) const;

    std::unique_ptr<PlaybackClock> m_clock;
    // The decoding thread's converter and the UI thread's scaler, kept from clip to clip: setting up a
    // scaler costs more than converting a frame.
    struct Converters;
    std::unique_ptr<Converters> m_converters;
    std::unique_ptr<ClipDecoder> m_decoder;
    std::unique_ptr<DecodeAhead> m_ahead; // decodes with m_decoder; declared after it, so destroyed first
    std::unique_ptr<Frames> m_frames;
    QRect m_rect;
    QPointer<QWidget> m_displayWindow;
    // Made with the first video widget; outlives every one. Declared after m_converters: it looks up the
    // decoding thread's pictures in their pool.
    std::unique_ptr<ShmPresenter> m_presenter;
    bool m_presenterTried = false;
    QPointer<VideoWidget> m_video;
    std::int64_t m_clockStart = 0; // clock time at which the clip time was m_playFrom
    double m_playFrom = 0.0;       // clip time (s) at which the current run of playing started
    double m_position = 0.0;       // clip time (s) while not playing or paused
    double m_origin = 0.0;         // raw timestamp of the clip's first frame
    double m_lastTime = 0.0;       // normalised time of the last decoded frame
    double m_lastGap = 0.0;        // between the last two decoded frames
    double m_framePeriod = -1.0;   // nominal, from the stream's frame rate; negative when unknown
    double m_endTime = 0.0;        // clip time at which the clip ends (known once decoding has ended)
    double m_declaredEnd = -1.0;   // the duration the clip declares, or negative when it declares none
    double m_speed = 1.0;
    double m_pauseAt = -1.0; // the stroke start at which the running play pauses; negative when none
    std::vector<double> m_strokeStarts;
    std::vector<Picture> m_strokePictures; // per stroke start: its picture at pictureSize(), or null
    bool m_renderPending = false;          // the video widget's picture is to be converted when it is painted
    double m_pictureTime = -1.0;           // the frame time the video widget's picture shows; negative: other
    bool m_firstDecoded = false;
    int m_framesDecoded = 0;      // since the decoder's last start
    bool m_firstStepOfRun = true; // the decoding thread waits until the run's first wakeup has passed
    bool m_playing = false;
    bool m_paused = false;
    bool m_atEnd = false;
    bool m_decodingEnded = false;
    bool m_decoderBehind = false;  // the picture came from the cache; the decoder is still elsewhere
    bool m_decoderLagging = false; // rewound for that picture, but not yet decoded up to it
    QTimer m_catchUpTimer;         // decodes towards the position in short turns after a step back
};

} // namespace playback
