#pragma once
// One stroke at a time from a board's mouse, pen tablet and touch events, with the time of every point (the
// event's own time stamp) and the pen's pressure where it gives one: what the ending judge reads.
//
// The finger that began a stroke is followed by its id until it lifts (StrokeFinger, as on the tracing
// board); other fingers that land meanwhile never add to the stroke, end it or clear it, and fingers are a
// resting hand while a pen or the mouse draws. A pen landing while a finger draws wins: the finger's line is
// dropped (a palm). Mouse events Qt makes up from a touch or a pen are ignored. The board calls handle() from
// its event() on the UI thread; the callbacks run inside it.

#include <functional>

#include <QPointF>

#include "app/StrokeFinger.h"

class QEvent;

class PenInput {
public:
    struct Point {
        QPointF at;           // the board's pixels
        double ms = 0;        // the event's time stamp
        double pressure = -1; // 0..1 from a pen; -1 from a mouse or a finger
    };
    struct Handlers {
        std::function<void(const Point&)> down;
        std::function<void(const Point&)> move;
        std::function<void(const Point&)> up;
        std::function<void()> cancel; // the system took the touch away: drop the stroke unchecked
    };

    explicit PenInput(Handlers handlers) : m_handlers(std::move(handlers)) {}

    // Takes the event if it is the board's pointer input and returns true; false leaves it to the widget
    // (a right click, which asks the panel for its menu; keys; everything else).
    bool handle(QEvent* event);
    bool drawing() const { return m_source != Source::None; }
    // Forgets the stroke being drawn without calling anything (the board restarted).
    void reset();

private:
    enum class Source { None, Mouse, Tablet, Touch };
    double stamp(const QEvent* event);

    Handlers m_handlers;
    Source m_source = Source::None;
    StrokeFinger m_finger; // which touch point draws, shared with the tracing board
    double m_lastMs = 0;
};
