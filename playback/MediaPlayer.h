#pragma once
// The hidden media-player control (the window's MediaPlayer1): a widget that is never shown and drives one
// media device, with the settings and operations of the old media-player component.
//
// Settings (Qt properties, so the window's form can set them): not visible, automatic open off, automatic
// rewind on. The device is chosen from the file's extension (see MediaDevice::open).
//
// Errors: open() raises MediaError (what() is the user's text). displayRect(), setDisplay(),
// setDisplayRect(), play(), stop() and close() raise nothing: a failure is recorded in error() and the
// operation goes on. Every operation sets error() (ErrorCode::None on success).
//
// Threads: UI thread only. notify() is emitted on the UI thread, from the event loop, exactly once per
// device notification, i.e. once per play(), whatever pausing, seeking or speed came in between.

#include <QObject>
#include <QPointer>
#include <QRect>
#include <QString>
#include <QWidget>

#include "playback/MediaDevice.h"
#include "playback/MediaError.h"
#include "playback/Notification.h"

namespace playback {

class MediaPlayer : public QWidget {
    Q_OBJECT
    Q_PROPERTY(QString fileName READ fileName WRITE setFileName)
    Q_PROPERTY(bool autoOpen READ autoOpen WRITE setAutoOpen)
    Q_PROPERTY(bool autoRewind READ autoRewind WRITE setAutoRewind)

public:
    // Hidden from the start: it stays hidden when its parent window is shown.
    explicit MediaPlayer(QWidget* parent = nullptr);
    // Closes the clip; a pending play's notification is not delivered.
    ~MediaPlayer() override;

    QString fileName() const { return m_fileName; }
    // Stores the name for the next open(); an open clip is not affected.
    void setFileName(const QString& fileName) { m_fileName = fileName; }

    // Automatic open: when true at the first turn of the event loop after construction, the control opens
    // fileName() then (a failure is recorded in error()). Off by default.
    bool autoOpen() const { return m_autoOpen; }
    void setAutoOpen(bool on) { m_autoOpen = on; }
    // Automatic rewind: when on, play() at the end of the clip rewinds to its start first. On by default.
    bool autoRewind() const { return m_autoRewind; }
    void setAutoRewind(bool on) { m_autoRewind = on; }

    // Closes any open clip, then opens fileName() (see MediaDevice::open). If a display was set, the video
    // is pointed at it. Throws MediaError; the control is then closed and error() holds the code.
    void open();
    // The same for a file that is already open: plays `file` (an open descriptor of a regular file, read
    // from its start; the control owns it from now on) and never opens fileName() again, which then only
    // chooses the device. So what plays is exactly that file, whatever is put at the name meanwhile.
    // An empty `file` opens fileName() as open() does.
    void open(UniqueFd file);
    bool isOpen() const { return m_device.isOpen(); }
    // How many times the open clip's header has been read (see MediaDevice::streamOpens()).
    int streamOpens() const { return m_device.streamOpens(); }

    // The display rectangle (left, top, width, height) in the display's coordinates; right after open()
    // the clip's own frame at (0, 0). An empty QRect, with error() NotOpen, when no clip is open.
    QRect displayRect();
    // The widget the video is drawn in, remembered for every later open(). Until one is set (or after
    // nullptr) the clip still plays and notifies, but is drawn nowhere.
    void setDisplay(QWidget* display);
    QWidget* display() const { return m_display; }
    // Scales the picture into rect (left, top, width, height) of the display; outside it is clipped.
    void setDisplayRect(const QRect& rect);

    // Plays from the current position (after an automatic rewind when at the end) and returns at once;
    // notify() follows once when it ends, fails, is stopped or closed, or another play() is issued on it.
    void play();
    // Stops playing and returns when it has stopped; a pending play is notified as Aborted.
    void stop();
    // Stops (a pending play is notified as Aborted) and releases the device and its file.
    void close();

    // The learner's pace (see MediaDevice): pause and resume a pending play, move to a clip time, step by
    // stroke, and the speed, which stays for every later clip. None of them notifies; a failure is
    // recorded in error() as for play().
    bool isPlaying() const { return m_device.isPlaying(); }
    bool isPaused() const { return m_device.isPaused(); }
    void pause();
    void resume();
    void seek(double clipTime);
    double position() const { return m_device.position(); }
    void setSpeed(double speed);
    double speed() const { return m_device.speed(); }
    const std::vector<double>& strokeStarts() const { return m_device.strokeStarts(); }
    void nextStroke();
    void previousStroke();

    // The result of the last operation.
    ErrorCode error() const { return m_error; }

signals:
    // A play's notification: how it ended. On the UI thread, once per device notification.
    void notify(playback::Notification notification);
    // The device started, paused, resumed or stopped playing, or changed speed or clip (see MediaDevice).
    void stateChanged();

private:
    // Runs one operation that raises nothing: records its MediaError in error() and goes on.
    template <typename Operation> void recorded(Operation operation);

    MediaDevice m_device;
    QPointer<QWidget> m_display;
    QString m_fileName;
    ErrorCode m_error = ErrorCode::None;
    bool m_autoOpen = false;
    bool m_autoRewind = true;
};

} // namespace playback
