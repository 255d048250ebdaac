#include "playback/PlaybackClock.h"

#include <algorithm>

namespace playback {

SystemClock::SystemClock(QObject* parent) : PlaybackClock(parent), m_timer(this) {
    m_clock.start();
    m_timer.setObjectName(QStringLiteral("playTimer"));
    m_timer.setSingleShot(true);
    m_timer.setTimerType(Qt::PreciseTimer);
    connect(&m_timer, &QTimer::timeout, this, &PlaybackClock::alarm);
}

void SystemClock::wakeAt(std::int64_t time) {
    // Rounded up to whole milliseconds, so the timer never rings before the frame is due.
    const std::int64_t wait = std::max<std::int64_t>(0, time - now());
    m_timer.start(static_cast<int>(std::min<std::int64_t>((wait + 999'999) / 1'000'000, 60'000)));
}

} // namespace playback
