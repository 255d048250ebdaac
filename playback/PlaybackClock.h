#pragma once
// The media device's time source and its one alarm, so that the device's schedule can be driven by a test
// clock instead of the wall clock.
//
// The device asks now() when it needs the time and wakeAt() for the moment the next frame (or the end) is
// due; the clock emits alarm() once at or after that moment. A new wakeAt() replaces the pending alarm;
// cancel() drops it. A paused or stopped device has no alarm pending, so it is never woken.
//
// Threads: UI thread only; alarm() is emitted from the event loop, never inside wakeAt().

#include <cstdint>

#include <QElapsedTimer>
#include <QObject>
#include <QTimer>

namespace playback {

class PlaybackClock : public QObject {
    Q_OBJECT

public:
    using QObject::QObject;
    // Monotonic time in nanoseconds from an arbitrary origin.
    virtual std::int64_t now() const = 0;
    // One alarm at time (nanoseconds, same origin as now()); a time already past rings as soon as possible.
    virtual void wakeAt(std::int64_t time) = 0;
    virtual void cancel() = 0;
    virtual bool isArmed() const = 0;

signals:
    void alarm();
};

// The real clock: the monotonic clock and a single-shot precise timer named "playTimer" (whose timeouts
// are the device's wakeups).
class SystemClock final : public PlaybackClock {
    Q_OBJECT

public:
    explicit SystemClock(QObject* parent = nullptr);
    std::int64_t now() const override { return m_clock.nsecsElapsed(); }
    void wakeAt(std::int64_t time) override;
    void cancel() override { m_timer.stop(); }
    bool isArmed() const override { return m_timer.isActive(); }

private:
    QElapsedTimer m_clock;
    QTimer m_timer;
};

} // namespace playback
