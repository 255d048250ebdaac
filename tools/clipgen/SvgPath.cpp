/*
 * Turns the text of an SVG path into a chain of cubics, and such a chain into a polyline.
 * PathScanner walks the text from left to right; parsePathData asks it for a command letter, then
 * for the numbers that command takes, and tracks the pen's current point, from which the next
 * cubic starts. Lines and quadratics are raised by lineCubic and quadCubic, so toPolyline has one
 * kind of curve to sample. Faults found while reading are thrown from the scanner's fail(), so a
 * half-read path is not returned.
 */
#include "tools/clipgen/SvgPath.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <stdexcept>
#include <string>

namespace clipgen {

namespace {

// Keeps a view of the text, not a copy, so the text must outlive the scanner. The position only
// moves forward.
class PathScanner {
public:
    explicit PathScanner(std::string_view d) : m_d(d) {}

    void skipSeparators() {
        while (m_pos < m_d.size() &&
               (std::isspace(static_cast<unsigned char>(m_d[m_pos])) || m_d[m_pos] == ','))
            ++m_pos;
    }
    bool atEnd() {
        skipSeparators();
        return m_pos >= m_d.size();
    }
    // Only peeks at the next character: parsePathData uses the answer to tell a further argument
    // set from a new command letter.
    bool atNumber() {
        skipSeparators();
        if (m_pos >= m_d.size())
            return false;
        const char c = m_d[m_pos];
        return std::isdigit(static_cast<unsigned char>(c)) || c == '-' || c == '+' || c == '.';
    }
    // Must not be called at the end of the text, since it indexes without a check; the loop in
    // parsePathData asks atEnd() first.
    char command() {
        skipSeparators();
        const char c = m_d[m_pos];
        if (!std::isalpha(static_cast<unsigned char>(c)))
            fail("expected a command letter");
        ++m_pos;
        return c;
    }
    // Reads one number; a number ends where the next sign, a second '.', or a letter other than an exponent
    // begins.
    double number() {
        skipSeparators();
        const std::size_t begin = m_pos;
        if (m_pos < m_d.size() && (m_d[m_pos] == '-' || m_d[m_pos] == '+'))
            ++m_pos;
        bool dot = false;
        bool digits = false;
        // In "0.5.5" the second point ends the first number and the next call reads ".5"; in "1-2"
        // the minus ends it, because a sign is taken only at the front or straight after an
        // exponent letter.
        while (m_pos < m_d.size()) {
            const char c = m_d[m_pos];
            if (std::isdigit(static_cast<unsigned char>(c))) {
                digits = true;
            } else if (c == '.' && !dot) {
                dot = true;
            } else if ((c == 'e' || c == 'E') && digits) {
                ++m_pos;
                if (m_pos < m_d.size() && (m_d[m_pos] == '-' || m_d[m_pos] == '+'))
                    ++m_pos;
                continue;
            } else {
                break;
            }
            ++m_pos;
        }
        if (!digits)
            fail("expected a number");
        std::string text(m_d.substr(begin, m_pos - begin));
        // std::from_chars accepts a leading minus but not a leading plus.
        if (text.front() == '+')
            text.erase(0, 1);
        double value = 0;
        const auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
        // from_chars stops at the first character it cannot use, so "1e" would pass as 1 without
        // the comparison of `ptr` with the end.
        if (ec != std::errc() || ptr != text.data() + text.size())
            fail("malformed number \"" + text + "\"");
        return value;
    }
    QPointF point() {
        // Two separate statements fix the order: each call moves the position, and x comes first
        // in the text.
        const double x = number();
        const double y = number();
        return {x, y};
    }
    [[noreturn]] void fail(const std::string& what) const {
        throw std::runtime_error("Stroke path \"" + std::string(m_d) + "\": " + what + " at offset " +
                                 std::to_string(m_pos) + ".");
    }

private:
    std::string_view m_d;
    std::size_t m_pos = 0;
};

Cubic lineCubic(QPointF a, QPointF b) {
    return {a, a + (b - a) / 3.0, a + (b - a) * (2.0 / 3.0), b};
}

// Gives exactly the same curve, one degree higher. With a (0,0), q (3,6) and b (6,0) the control
// points become (2,4) and (4,4).
Cubic quadCubic(QPointF a, QPointF q, QPointF b) {
    return {a, a + (q - a) * (2.0 / 3.0), b + (q - b) * (2.0 / 3.0), b};
}

QPointF cubicAt(const Cubic& c, double t) {
    const double u = 1 - t;
    return c.p0 * (u * u * u) + c.c1 * (3 * u * u * t) + c.c2 * (3 * u * t * t) + c.p1 * (t * t * t);
}

} // namespace

std::vector<Cubic> parsePathData(std::string_view d) {
    PathScanner in(d);
    std::vector<Cubic> cubics;
    // All four are absolute positions. The two control points are used only when the previous
    // command was of the matching kind, so they need no reset in between.
    QPointF current, subpathStart, lastCubicControl, lastQuadControl;
    char previous = 0;
    bool started = false;
    while (!in.atEnd()) {
        const char cmd = in.command();
        const bool relative = std::islower(static_cast<unsigned char>(cmd));
        const char upper = static_cast<char>(std::toupper(static_cast<unsigned char>(cmd)));
        if (upper != 'M' && !started)
            in.fail("path must begin with a moveto");
        // Reads `current` at the time of the call. Each case therefore moves `current` only after
        // its whole argument set is read, as all relative points of a set count from the set's
        // start.
        auto abs = [&](QPointF p) { return relative ? current + p : p; };
        bool first = true;
        // A command letter may be followed by several argument sets; Z takes none.
        do {
            char effective = upper;
            if (upper == 'M' && !first)
                effective = 'L'; // extra pairs after a moveto are linetos
            switch (effective) {
            case 'M': {
                if (started)
                    in.fail("a stroke must be one pen movement, but the path has a second moveto");
                // A relative moveto counts from the origin here, as `current` is still (0,0).
                current = subpathStart = abs(in.point());
                started = true;
                break;
            }
            case 'L': {
                const QPointF p = abs(in.point());
                cubics.push_back(lineCubic(current, p));
                current = p;
                break;
            }
            case 'H': {
                const double x = in.number();
                const QPointF p(relative ? current.x() + x : x, current.y());
                cubics.push_back(lineCubic(current, p));
                current = p;
                break;
            }
            case 'V': {
                const double y = in.number();
                const QPointF p(current.x(), relative ? current.y() + y : y);
                cubics.push_back(lineCubic(current, p));
                current = p;
                break;
            }
            case 'C': {
                const QPointF c1 = abs(in.point());
                const QPointF c2 = abs(in.point());
                const QPointF p = abs(in.point());
                cubics.push_back({current, c1, c2, p});
                lastCubicControl = c2;
                current = p;
                break;
            }
            case 'S': {
                // The first control point mirrors the previous cubic's second one, or is the current point.
                const char prevUpper = static_cast<char>(std::toupper(static_cast<unsigned char>(previous)));
                // With the pen at (10,0) and the last control point at (8,3), the mirrored one is
                // (12,-3), which carries the direction on smoothly.
                const QPointF c1 =
                    (prevUpper == 'C' || prevUpper == 'S') ? current * 2 - lastCubicControl : current;
                const QPointF c2 = abs(in.point());
                const QPointF p = abs(in.point());
                cubics.push_back({current, c1, c2, p});
                lastCubicControl = c2;
                current = p;
                break;
            }
            case 'Q': {
                const QPointF q = abs(in.point());
                const QPointF p = abs(in.point());
                cubics.push_back(quadCubic(current, q, p));
                lastQuadControl = q;
                current = p;
                break;
            }
            case 'T': {
                const char prevUpper = static_cast<char>(std::toupper(static_cast<unsigned char>(previous)));
                const QPointF q =
                    (prevUpper == 'Q' || prevUpper == 'T') ? current * 2 - lastQuadControl : current;
                const QPointF p = abs(in.point());
                cubics.push_back(quadCubic(current, q, p));
                // The mirrored point is stored too, so a chain of T commands keeps mirroring its
                // own result.
                lastQuadControl = q;
                current = p;
                break;
            }
            case 'Z':
                // A pen already back at the start needs no closing line, which would have no
                // length.
                if (current != subpathStart)
                    cubics.push_back(lineCubic(current, subpathStart));
                current = subpathStart;
                break;
            case 'A':
                in.fail("elliptical arcs are not supported");
            default:
                in.fail(std::string("unknown command '") + cmd + "'");
            }
            // Records the command as carried out, so further pairs after a moveto are remembered
            // as linetos.
            previous =
                effective == 'M' ? 'M' : (relative ? static_cast<char>(std::tolower(effective)) : effective);
            first = false;
        } while (upper != 'Z' && in.atNumber());
    }
    // Reached by empty text, and by a moveto with nothing drawn after it.
    if (cubics.empty())
        in.fail("the path draws nothing");
    return cubics;
}

strokes::Polyline toPolyline(const std::vector<Cubic>& cubics, int stepsPerCubic) {
    if (cubics.empty())
        throw std::invalid_argument("A polyline needs at least one curve.");
    std::vector<QPointF> points{cubics.front().p0};
    for (const Cubic& c : cubics) {
        // Starts at 1 because a cubic's first point is the end of the one before; i =
        // stepsPerCubic gives t = 1, so the end point is sampled too. Three cubics at 48 steps
        // give at most 145 points.
        for (int i = 1; i <= stepsPerCubic; ++i) {
            const QPointF p = cubicAt(c, static_cast<double>(i) / stepsPerCubic);
            // Measured from the last point kept, not the last one sampled, so tiny steps add up
            // until they are long enough.
            if (strokes::distance(points.back(), p) < 1e-9)
                continue; // degenerate pieces would give no tangent
            points.push_back(p);
        }
    }
    if (points.size() < 2)
        points.push_back(points.front());
    return strokes::Polyline(std::move(points));
}

} // namespace clipgen
