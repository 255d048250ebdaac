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
    m_finger = StrokeFinger();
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
            // The pen wins over a palm resting on the screen: a line the palm began is dropped unchecked,
            // and the touches down now are ignored until they lift.
            if (m_source == Source::Touch) {
                m_source = Source::None;
                m_handlers.cancel();
            }
            m_finger.ignoreCurrentTouches();
            if (m_source != Source::None)
                return true;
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
        // While a pen or the mouse draws, fingers are a resting hand.
        if (m_source == Source::Mouse || m_source == Source::Tablet) {
            m_finger.ignoreCurrentTouches();
            return true;
        }
        const StrokeFinger::Step step = m_finger.onTouch(event->type(), touch->points());
        switch (step.act) {
        case StrokeFinger::Act::Down:
            m_source = Source::Touch;
            m_lastMs = 0;
            m_handlers.down({step.at, stamp(event), -1});
            break;
        case StrokeFinger::Act::Move:
            m_handlers.move({step.at, stamp(event), -1});
            break;
        case StrokeFinger::Act::Up:
            m_source = Source::None;
            m_handlers.up({step.at, stamp(event), -1});
            break;
        case StrokeFinger::Act::Cancel:
            m_source = Source::None;
            m_handlers.cancel();
            break;
        case StrokeFinger::Act::None:
            break;
        }
        return true;
    }
    default:
        return false;
    }
}
