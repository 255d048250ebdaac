#include "strokes/TaughtForms.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>

namespace strokes {

namespace {

using T = Turn;

std::string utf8(char16_t c) {
    return QString(QChar(c)).toStdString();
}

// The total signed turning of a path in degrees; positive is clockwise on the page (y points down).
double turning(const Stroke& s) {
    double total = 0;
    QPointF previous;
    bool have = false;
    constexpr double kStep = 1.0;
    for (double at = 0; at + kStep <= s.length(); at += kStep) {
        const QPointF d = s.pointAt(at + kStep) - s.pointAt(at);
        if (std::hypot(d.x(), d.y()) < 1e-6)
            continue;
        if (have)
            total +=
                std::atan2(previous.x() * d.y() - previous.y() * d.x(), QPointF::dotProduct(previous, d));
        previous = d;
        have = true;
    }
    return total * 180 / std::numbers::pi;
}

bool inCells(const char* cells, int cell) {
    return std::strchr(cells, '0' + cell) != nullptr;
}

} // namespace

int cellOf(QPointF point) {
    const auto third = [](double v) { return std::clamp(static_cast<int>(v / (kBoxSize / 3)), 0, 2); };
    return third(point.y()) * 3 + third(point.x()) + 1;
}

std::vector<std::string> departuresFrom(const TaughtForm& form, const Character& character) {
    std::vector<std::string> faults;
    const std::string name = utf8(form.character);
    if (character.strokeCount() != static_cast<int>(form.strokes.size())) {
        faults.push_back(name + ": " + std::to_string(character.strokeCount()) + " strokes, taught " +
                         std::to_string(form.strokes.size()));
        return faults;
    }
    for (int k = 0; k < character.strokeCount(); ++k) {
        const Stroke& s = character.stroke(k);
        const TaughtStroke& t = form.strokes[static_cast<std::size_t>(k)];
        const std::string where = name + " stroke " + std::to_string(k + 1) + ": ";
        if (!inCells(t.starts, cellOf(s.start())))
            faults.push_back(where + "starts in cell " + std::to_string(cellOf(s.start())) + ", taught " +
                             t.starts);
        if (!inCells(t.ends, cellOf(s.end())))
            faults.push_back(where + "ends in cell " + std::to_string(cellOf(s.end())) + ", taught " +
                             t.ends);
        // The cells to pass, in order: each one must be reached after the one before.
        double from = 0;
        for (const char* c = t.passes; *c; ++c) {
            const int cell = *c - '0';
            double at = from;
            while (at <= s.length() && cellOf(s.pointAt(at)) != cell)
                at += 0.5;
            if (at > s.length()) {
                faults.push_back(where + "does not pass cell " + std::string(1, *c) +
                                 " after the cells before it");
                break;
            }
            from = at;
        }
        const double turned = turning(s);
        if (t.turn == Turn::Clockwise && turned < 270)
            faults.push_back(where + "turns " + std::to_string(std::lround(turned)) +
                             " degrees, taught clockwise");
        if (t.turn == Turn::Anticlockwise && turned > -270)
            faults.push_back(where + "turns " + std::to_string(std::lround(turned)) +
                             " degrees, taught anticlockwise");
    }
    return faults;
}

const std::vector<TaughtForm>& taughtForms() {
    // Cells:  1 2 3 / 4 5 6 / 7 8 9.
    static const std::vector<TaughtForm> table{
        {u'０', {{"2", "2", "475", T::Anticlockwise}}},
        {u'１', {{"2", "8", "5", T::Any}}},
        {u'８', {{"3", "3", "25987", T::Any}}},
    };
    return table;
}

} // namespace strokes
