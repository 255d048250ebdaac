#pragma once
// The schedule of playback: when each frame of the open clip is due and what state playing is in. It
// asks the frame source for frames in order and has them drawn (through the device's render function) when
// they are due, ends a play with exactly one notification, and pauses at stroke starts on the way.
//
// State: closed, open (stopped anywhere in the clip), playing, paused (a play pending, holding its picture
// and clip time), ended (a play ran to the end, or failed; a rewind or seek makes it open again).
// Clock: clip time runs at speed x the clock's time from the moment a run of playing starts; frames are due
// at their clip times, the first at once. A frame whose successor is already due is not drawn, so delay
// never piles up. A play ends at the source's end time.
//
// Threads: UI thread only; the clock's alarm and the notification come from the event loop. Every call that
// stops playing (stop, pause, the end of a play, closed) halts the source's decoding thread before it
// returns. Owns: the clock. The source and the render function are the device's and outlive the schedule's
// use of them. Calls that reach the source may throw its MediaError; the device closes then.

#include <cstdint>
#include <functional>
#include <memory>

#include <QObject>

#include "playback/Notification.h"
#include "playback/PlaybackClock.h"

namespace playback {

class FrameSource;

class PlaySchedule : public QObject {
    Q_OBJECT

public:
    enum class State { Closed, Open, Playing, Paused, Ended };

    // render draws the source's shown frame; false when its picture cannot be made (the play then fails).
    PlaySchedule(FrameSource& source, std::function<bool()> render, std::unique_ptr<PlaybackClock> clock,
                 QObject* parent);

    State state() const { return m_state; }
    bool isPlaying() const { return m_state == State::Playing || m_state == State::Paused; }

    // A clip was opened: open, at its start. closed(): a pending play is stopped first (Aborted).
    void opened();
    void closed();

    // Starts a play from the position (the source has caught up with it). At the end, it ends at once
    // (Successful). Call stop() first for a play still pending.
    void play();
    // A pending play (paused or not) ends, Aborted; the position stays where it stopped.
    void stop();
    void pause();
    // The paused play goes on from its picture and clip time; the source catches up first (may throw).
    void resume();
    // The picture at clipTime is shown: it becomes the position; a running play goes on from there (the
    // source catches up first, which may throw).
    void movedTo(double clipTime);
    // The position in clip seconds: where the picture is, also while playing.
    double position() const;
    double speed() const { return m_speed; }
    // A speed in [0.25, 1]; a running play goes on from the same clip time.
    void setSpeed(double speed);
    // A pending play plays on to the next stroke start after the position (or after the stroke start it is
    // already heading for) and pauses there; past the last one, it plays to the end.
    void playToNextStroke();
    // The stroke start a step back from the position goes to (the clip's start before the first).
    double previousStrokeStart() const;

signals:
    // A play's notification, from the event loop.
    void notified(playback::Notification notification);
    // Playing, paused, stopped, ended, speed changed: at once, inside the call that changed it.
    void stateChanged();

private:
    void step();
    void finishPlay(Notification notification);
    void postNotification(Notification notification);
    double clipClock() const;
    std::int64_t dueAt(double clipTime) const;
    void restartClock(double clipTime);

    FrameSource& m_source;
    std::function<bool()> m_render;
    std::unique_ptr<PlaybackClock> m_clock;
    State m_state = State::Closed;
    std::int64_t m_clockStart = 0; // clock time at which the clip time was m_playFrom
    double m_playFrom = 0.0;       // clip time (s) at which the current run of playing started
    double m_position = 0.0;       // clip time (s) while not playing
    double m_speed = 1.0;
    double m_pauseAt = -1.0;      // the stroke start at which the running play pauses; negative when none
    bool m_firstStepOfRun = true; // the decoding thread waits until the run's first wakeup has passed
};

} // namespace playback
