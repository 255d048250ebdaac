#pragma once
// Which touch point draws a traced stroke: the one that began it, followed by its id until it lifts. Other
// fingers that land meanwhile (a second finger, a brief tap, a resting palm) never add to the stroke, end it
// or clear it. A touch sequence the board was told to ignore (a pen began drawing while it rested) is ignored
// until all its fingers are up. Plain logic over a touch event's points; the practice board feeds it on the
// UI thread.

#include <optional>

#include <QEvent>
#include <QEventPoint>
#include <QList>
#include <QPointF>

class StrokeFinger {
public:
    enum class Act { None, Down, Move, Up, Cancel };
    struct Step {
        Act act = Act::None;
        QPointF at;
    };

    // What one touch event (TouchBegin, TouchUpdate, TouchEnd or TouchCancel) means for the stroke.
    Step onTouch(QEvent::Type type, const QList<QEventPoint>& points);
    // Forgets the finger being followed and ignores the touches now down until they all lift.
    void ignoreCurrentTouches();
    bool following() const { return m_id.has_value(); }

private:
    std::optional<int> m_id;
    bool m_ignoring = false;
};
