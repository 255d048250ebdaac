#include "app/PenInput.h"

#include <algorithm>

#include <QMouseEvent>
#include <QTabletEvent>
#include <QTouchEvent>

double PenInput::stamp(const QEvent* event) {
    // Time stamps never go backwards along a stroke, whatever a device reports.
    const auto* input = static_cast<const QInputEvent*>(event);
    m_lastMs = std::max(m_lastMs, static_cast<double>(input->timestamp()));
    return m_lastMs;
}

void PenInput::reset() {
    m_source = Source::None;
    m_finger.reset();
}

bool PenInput::handle(QEvent* event) {
    switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseMove:
    case QEvent::MouseButtonRelease: {
        auto* mouse = static_cast<QMouseEvent*>(event);
        if (mouse->source() != Qt::MouseEventNotSynthesized)
            return true; // made from a touch or a pen that was handled as such
        if (event->type() == QEvent::MouseButtonPress) {
            if (mouse->button() != Qt::LeftButton)
                return false; // a right click asks the panel for its menu
            if (m_source != Source::None)
                return true;
            m_source = Source::Mouse;
            m_lastMs = 0;
            m_handlers.down({mouse->position(), stamp(event), -1});
        } else if (m_source == Source::Mouse) {
            if (event->type() == QEvent::MouseMove) {
                m_handlers.move({mouse->position(), stamp(event), -1});
            } else if (mouse->button() == Qt::LeftButton) {
                m_source = Source::None;
                m_handlers.up({mouse->position(), stamp(event), -1});
            }
        }
        return true;
    }
    case QEvent::TabletPress:
    case QEvent::TabletMove:
    case QEvent::TabletRelease: {
        auto* pen = static_cast<QTabletEvent*>(event);
        event->accept(); // so that no mouse events are made from the pen as well
        const Point p{pen->position(), 0, std::clamp(static_cast<double>(pen->pressure()), 0.0, 1.0)};
        if (event->type() == QEvent::TabletPress) {
            if (m_source != Source::None)
                return true; // a finger draws: a pen landing now is a resting hand's
            m_source = Source::Tablet;
            m_lastMs = 0;
            m_handlers.down({p.at, stamp(event), p.pressure});
        } else if (m_source == Source::Tablet) {
            if (event->type() == QEvent::TabletMove) {
                m_handlers.move({p.at, stamp(event), p.pressure});
            } else {
                m_source = Source::None;
                m_handlers.up({p.at, stamp(event), p.pressure});
            }
        }
        return true;
    }
    case QEvent::TouchBegin:
    case QEvent::TouchUpdate:
    case QEvent::TouchEnd:
    case QEvent::TouchCancel: {
        auto* touch = static_cast<QTouchEvent*>(event);
        event->accept(); // keeps Qt from making mouse events of it too
        if (event->type() == QEvent::TouchCancel) {
            if (m_source == Source::Touch) {
                reset();
                m_handlers.cancel();
            }
            return true;
        }
        for (const QEventPoint& point : touch->points()) {
            if (m_source == Source::None && point.state() == QEventPoint::Pressed) {
                m_source = Source::Touch;
                m_finger = point.id();
                m_lastMs = 0;
                m_handlers.down({point.position(), stamp(event), -1});
            } else if (m_source == Source::Touch && m_finger == point.id()) {
                if (point.state() == QEventPoint::Released) {
                    reset();
                    m_handlers.up({point.position(), stamp(event), -1});
                } else if (point.state() == QEventPoint::Updated) {
                    m_handlers.move({point.position(), stamp(event), -1});
                }
            }
        }
        return true;
    }
    default:
        return false;
    }
}
