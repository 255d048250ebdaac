#pragma once
// The media device: plays one clip file at a time into a widget, with the commands of the old media-control
// API (open, where, window, put, play, stop, close) and its notifications.
//
// Threads: none of its own. Every function is called on the UI thread, and playback runs there too: a
// single-shot precise timer wakes when the next frame is due, draws it, decodes the one after it (about a
// millisecond for our clips) and arms itself again. So stop() and close() are synchronous and the window
// stays responsive during playback.
//
// Drawing: the device draws into a video widget of its own. Once a display window is set, that widget is a
// child of the display window placed at the display rectangle, so Qt clips it to the window and a grab of
// the window includes it. Without a display window, play() shows it as a top-level window (the device's
// default window). Each presented frame is scaled into the display rectangle (in device pixels) with an
// area filter, bicubic when enlarging. The last presented frame stays visible until the clip is closed.
//
// Timing: frames are presented at their timestamps (best_effort_timestamp x time base, so variable frame
// timing is honoured), the first at once. A frame whose successor is already due is decoded but not drawn,
// so delay never piles up. A play ends at the clip's declared end (one frame after its last frame when it
// declares none). Damaged timestamps cannot stall playback: one that goes backwards counts as "now", and
// no frame waits past the declared end or more than five seconds after the one before.

#include <memory>

#include <QElapsedTimer>
#include <QObject>
#include <QPointer>
#include <QRect>
#include <QString>
#include <QTimer>

#include "playback/MediaError.h"
#include "playback/Notification.h"
#include "playback/UniqueFd.h"

class QWidget;

namespace playback {

class ClipDecoder;
class VideoWidget;

class MediaDevice : public QObject {
    Q_OBJECT

public:
    explicit MediaDevice(QObject* parent = nullptr);
    // Closes the clip. A pending play's notification is dropped: its receiver goes away with the device.
    ~MediaDevice() override;

    // OPEN (wait). Closes an open clip first (a pending play is reported Aborted). The device is chosen by
    // the extension: ".wmv" and ".asf" (any case) open this device, anything else is NoDevice. Then the
    // file is opened without blocking (a FIFO there is refused, not waited on) and held until close, its
    // header read and its first frame decoded.
    // Returns once the clip is open and positioned at its start; throws MediaError (what() is the user's
    // text: FileNotFound, NoDevice, NotAClip, NoDecoder, LibraryMissing or Unknown) and leaves the device
    // closed. After open the display rectangle is the clip's frame at (0, 0) and the video goes to the
    // default window until setDisplayWindow().
    void open(const QString& fileName);
    // OPEN (wait) of a file that is already open: plays `file`, an open descriptor of a regular file read
    // from its start, and never opens fileName, which only chooses the device and names the default
    // window. The device owns `file` from now on. An empty `file` opens fileName as above.
    void open(const QString& fileName, UniqueFd file);
    bool isOpen() const { return m_decoder != nullptr; }
    // Whether the open clip has video. This device opens only clips with a video stream, so it is isOpen().
    bool hasVideo() const { return isOpen(); }
    // Whether a play is in progress (its notification is still pending).
    bool isPlaying() const { return m_playing; }
    // Whether the position is at the end of the clip (a play has run to its end and no rewind followed).
    bool atEnd() const { return m_atEnd; }

    // WHERE destination: the rectangle (left, top, width, height) in which the device draws the clip, in
    // the display window's coordinates. Right after open it is the clip's own frame at (0, 0).
    // Throws MediaError(NotOpen) when no clip is open.
    QRect where() const;

    // WINDOW (wait): from now on the video is drawn inside window (which must outlive this clip or be
    // deleted by Qt's parent chain: the device notices). nullptr returns to the default window.
    // The current frame is drawn at once. Throws MediaError(NotOpen) when no clip is open.
    void setDisplayWindow(QWidget* window);

    // PUT destination: the picture is scaled into rect (left, top, width, height) of the display window;
    // what falls outside the window is clipped. Throws MediaError(NotOpen) when no clip is open and
    // MediaError(Unknown) for an empty or absurdly large rectangle (the old one stays).
    void put(const QRect& rect);

    // PLAY with NOTIFY, no WAIT. Returns at once; playing starts from the current position (at the end of
    // the clip it ends at once, as the old API does). Exactly one notified() follows for every play: when it
    // ends (Successful), fails (Failure), is stopped, closed or re-opened (Aborted), or is superseded by
    // another play (Superseded; playing goes on under the new play). The notification is always delivered
    // from the event loop, never inside a call to this device. Throws MediaError(NotOpen) when no clip is
    // open.
    void play();

    // SEEK to start (wait): stops a play (Aborted) and positions the clip at its first frame, which is drawn.
    // Throws MediaError (as open) if the clip can no longer be read.
    void seekToStart();

    // STOP (wait): when it returns, playing has stopped; a pending play is reported Aborted. The position
    // stays where playing stopped. Does nothing when nothing plays or no clip is open.
    void stop();

    // CLOSE (wait): stops (a pending play is reported Aborted), removes the video widget and releases the
    // decoder and the file. Does nothing when no clip is open.
    void close();

signals:
    // The notification of a play. Emitted from the event loop (a queued call), on the UI thread.
    void notified(playback::Notification notification);

private:
    struct Frames;

    void requireOpen() const;
    void postNotification(Notification notification);
    void step();
    void finishPlay(Notification notification);
    bool decodeNext();
    double normalizedTime(double rawSeconds);
    double clipClock() const;
    void showVideo();
    bool render(); // false when the picture cannot be allocated or scaled
    void resetPlaybackState();
    // Decodes the clip's first frame and makes it the picture; closes and throws NotAClip if none decodes.
    void takeFirstFrame();

    std::unique_ptr<ClipDecoder> m_decoder;
    std::unique_ptr<Frames> m_frames;
    QString m_fileName;
    QRect m_rect;
    QPointer<QWidget> m_displayWindow;
    QPointer<VideoWidget> m_video;
    QTimer m_timer;
    QElapsedTimer m_clock;
    double m_playFrom = 0.0;     // clip time (s) at which the current play started
    double m_position = 0.0;     // clip time (s) while not playing
    double m_origin = 0.0;       // raw timestamp of the clip's first frame
    double m_lastTime = 0.0;     // normalised time of the last decoded frame
    double m_lastGap = 0.0;      // between the last two decoded frames
    double m_framePeriod = -1.0; // nominal, from the stream's frame rate; negative when unknown
    double m_endTime = 0.0;      // clip time at which the clip ends (known once decoding has ended)
    double m_declaredEnd = -1.0; // the duration the clip declares, or negative when it declares none
    bool m_firstDecoded = false;
    bool m_playing = false;
    bool m_atEnd = false;
    bool m_decodingEnded = false;
};

} // namespace playback
