#include "app/StrokeFinger.h"

StrokeFinger::Step StrokeFinger::onTouch(QEvent::Type type, const QList<QEventPoint>& points) {
    if (type == QEvent::TouchCancel) {
        const bool was = following();
        m_id.reset();
        m_ignoring = false;
        return {was ? Act::Cancel : Act::None, {}};
    }
    if (m_id) {
        for (const QEventPoint& point : points) {
            if (point.id() != *m_id)
                continue;
            if (point.state() == QEventPoint::Released) {
                m_id.reset(); // fingers still resting are never followed; a new one begins the next stroke
                return {Act::Up, point.position()};
            }
            if (point.state() == QEventPoint::Updated)
                return {Act::Move, point.position()};
            return {};
        }
        return {};
    }
    if (m_ignoring) {
        if (type == QEvent::TouchEnd)
            m_ignoring = false;
        return {};
    }
    // Only a finger that lands now begins a stroke, never one that was resting already.
    for (const QEventPoint& point : points) {
        if (point.state() == QEventPoint::Pressed) {
            m_id = point.id();
            return {Act::Down, point.position()};
        }
    }
    return {};
}

void StrokeFinger::ignoreCurrentTouches() {
    m_id.reset();
    m_ignoring = true;
}
