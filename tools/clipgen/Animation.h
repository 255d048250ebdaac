#pragma once
// The stroke-order animation of one character: its timing and the picture at any moment.
//
// Picture: light paper, a square writing box with a faint border and a dashed cross, the whole character in
// pale grey, and the strokes drawn one by one at a steady pen speed. Before each stroke a numbered dot
// appears at its start point; when the pen sets off the dot moves aside and stays beside the stroke. Frames
// are full size (1040 x 720); the panel shows them at half size and crops the rightmost 16 columns, so
// everything lies left of x = 1024.

#include <utility>
#include <vector>

#include <QImage>
#include <QPointF>

#include "tools/clipgen/StrokeData.h"

namespace clipgen {

inline constexpr int kFrameWidth = 1040;
inline constexpr int kFrameHeight = 720;

class Animation {
public:
    // `strokes`: the character, in writing order. `digits[n]`: the strokes of the digit n (0..9), used to
    // write the stroke numbers. Throws std::invalid_argument for no strokes or more than nine.
    Animation(std::vector<Stroke> strokes, std::vector<std::vector<Stroke>> digits);

    // Seconds from the first frame to the end of the final hold.
    double duration() const { return m_duration; }

    // The picture at `seconds` after the start, as a kFrameWidth x kFrameHeight Format_RGB32 image.
    QImage frameAt(double seconds) const;

    // When the pen draws each stroke: {start, end} in seconds, in writing order.
    std::vector<std::pair<double, double>> strokeTimes() const;

private:
    struct Timing {
        double dotAppears, start, end;
    };

    void placeNumbers();
    double penDistance(std::size_t stroke, double seconds) const;

    std::vector<Stroke> m_strokes;
    std::vector<std::vector<Stroke>> m_digits;
    std::vector<Timing> m_timing;
    std::vector<QPointF> m_numberAt; // resting place of each stroke's number, in KanjiVG units
    double m_duration = 0;
};

} // namespace clipgen
