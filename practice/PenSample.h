#pragma once
// A point of a stroke as the input device reported it: where, when, and how hard where a pen says so. The
// ending judge reads the time and pressure; the shape checker only the positions.

#include <span>
#include <vector>

#include <QPointF>

namespace practice {

struct PenSample {
    QPointF at;           // writing-box units
    double ms = 0;        // time of the event, any origin, never decreasing along a stroke
    double pressure = -1; // 0..1 from a pen; below 0 when the device gives none (mouse, most touch screens)
};

inline std::vector<QPointF> positionsOf(std::span<const PenSample> samples) {
    std::vector<QPointF> out;
    out.reserve(samples.size());
    for (const PenSample& s : samples)
        out.push_back(s.at);
    return out;
}

} // namespace practice
