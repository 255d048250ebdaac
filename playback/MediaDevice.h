#pragma once
// The media device: plays one clip file at a time into a display window, with the commands of the old
// media-control API (open, where, window, put, play, stop, close) and its notifications, and the learner's
// pause, seek, speed and stroke steps. It is the schedule of playback; the frames come from a FrameSource
// and the pictures go to a PictureSink.
//
// The schedule: one state (closed, open, playing, paused, ended), the clock (PlaybackClock) and the speed.
// While playing, the clock's alarm wakes it when the next frame is due; it takes that frame from the source,
// pushes its picture to the sink and arms the alarm again. Frames are shown at their timestamps, the first
// at once; a frame whose successor is already due is not drawn, so delay never piles up. A play ends at the
// clip's end with exactly one notification; pausing, seeking, speed and stroke steps never notify.
//
// Threads: every function is called on the UI thread, and the schedule runs there; notifications and
// stateChanged() are emitted there. The source's decoding thread works ahead only while a play runs: stop(),
// pause(), the end of a play and close() halt it before they return, so nothing runs for a clip after stop()
// or close() returns.
//
// Owns: the clock, the frame source (the clip's decoder and file, from open to close) and the picture sink
// (the video widget in the display window). The display window is the caller's.

#include <cstdint>
#include <memory>
#include <vector>

#include <QObject>
#include <QRect>
#include <QString>
#include <QTimer>

#include "base/UniqueFd.h"
#include "playback/MediaError.h"
#include "playback/Notification.h"
#include "playback/PictureSink.h"
#include "playback/PlaybackClock.h"

class QWidget;

namespace playback {

using base::UniqueFd;
class FrameSource;
class PlaySchedule;

class MediaDevice : public QObject {
    Q_OBJECT

public:
    // clock: the time source and alarm of the schedule; the system's clock unless a test gives its own.
    // sink: where pictures go; a WidgetSink (into the display window) unless the caller gives another.
    explicit MediaDevice(QObject* parent = nullptr, std::unique_ptr<PlaybackClock> clock = {},
                         std::unique_ptr<PictureSink> sink = {});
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
    bool isOpen() const;
    // Whether a play is in progress (its notification is still pending), paused or not.
    bool isPlaying() const;
    // Whether the pending play is paused.
    bool isPaused() const;
    // Whether the position is at the end of the clip (a play has run to its end and no rewind followed).
    bool atEnd() const;
    // How many times the open clip's header has been read and its decoder made (a press costs one); 0 when
    // closed. For the benchmarks and tests.
    int streamOpens() const;

    // WHERE destination: the rectangle (left, top, width, height) in which the device draws the clip, in
    // the display window's coordinates. Right after open it is the clip's own frame at (0, 0).
    // Throws MediaError(NotOpen) when no clip is open.
    QRect where() const;

    // WINDOW (wait): from now on the video is drawn inside window (which must outlive this clip or be
    // deleted by Qt's parent chain: the device notices). nullptr: drawn nowhere from now on. The current
    // frame is drawn when the window is next painted, or at once by put(); the window already drawn into
    // keeps its video widget and picture. Throws MediaError(NotOpen) when no clip is open.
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
    double speed() const;

    // The start times (clip seconds, ascending) of the open clip's strokes, read from its markers; empty
    // when it has none or no clip is open.
    const std::vector<double>& strokeStarts() const;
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
    void requireOpen() const;
    // The source's pictures follow the display rectangle and the sink's pixel ratio.
    void updatePictureSize();
    // Runs an operation that may make the source go back to the clip's start; when that fails nothing of
    // the clip is left to show, so the device closes before the error goes on.
    template <typename Operation> void orClose(Operation operation);
    // Goes back to the start to decode at the display's size, when that is cheap and nothing plays.
    void fitDecoderToDisplay();
    bool render(); // the shown frame to the sink; false when its picture cannot be made
    void renderIfPending();
    void catchUpSome();

    // Declared in this order: the schedule (a child QObject, deleted after the destructor's close()) uses
    // the source, and the sink's widget is gone before the source's pictures.
    std::unique_ptr<FrameSource> m_source;
    std::unique_ptr<PictureSink> m_sink;
    PlaySchedule* m_schedule = nullptr; // a child: owned by this object
    QRect m_rect;
    bool m_renderPending = false; // the sink's picture is to be made when it is painted
    int m_opens = 0;              // clips opened so far, to tell a late call meant for an earlier one
    QTimer m_catchUpTimer;        // decodes towards the position in short turns after a step back
};

} // namespace playback
