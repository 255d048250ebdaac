#include "tools/clipgen/Animation.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <stdexcept>

#include <QPainter>
#include <QPainterPath>
#include <QTransform>

namespace clipgen {

namespace {

// Geometry, in frame pixels unless noted. KanjiVG's 109-unit box maps onto the writing box.
constexpr double kBoxSize = 640;
constexpr double kBoxLeft = (1024 - kBoxSize) / 2; // centred in the part of the frame the panel shows
constexpr double kBoxTop = (kFrameHeight - kBoxSize) / 2;
constexpr double kUnit = kBoxSize / 109.0; // pixels per KanjiVG unit
constexpr double kStrokeWidth = 5.6;       // units
constexpr double kTaperEndWidth = 0.3;     // of kStrokeWidth
constexpr double kDotRadius = 3.9;         // units

// Timing, in seconds; pen speed in units per second.
constexpr double kLeadIn = 0.4;
constexpr double kDotLead = 0.3; // a dot appears this long before its stroke begins
constexpr double kGap = 0.35;
constexpr double kPenSpeed = 120;
constexpr double kRamp = 0.12; // the pen speeds up and slows down over this long
constexpr double kMinStroke = 0.35;
constexpr double kDotPop = 0.15;
constexpr double kDotSlide = 0.25;
constexpr double kInkFade = 0.0001;
constexpr double kTargetLength = 5.0;
constexpr double kMinHold = 1.2;
constexpr double kMaxLength = 9.0;

// Colours: warm paper, a faint red writing-sheet guide, neutral grey for the goal, near-black ink.
const QColor kPaper(0xFA, 0xF8, 0xF2);
const QColor kGuide(0xF0, 0xCB, 0xC0);
const QColor kPale(0xD9, 0xD9, 0xD9);
const QColor kInk(0x26, 0x28, 0x33);
const QColor kActive(0xE8, 0x55, 0x2F);
const QColor kDone(0x3E, 0x78, 0xC2);
const QColor kWhite(0xFF, 0xFF, 0xFF);

QPointF toFrame(QPointF units) {
    return {kBoxLeft + units.x() * kUnit, kBoxTop + units.y() * kUnit};
}

double smoothstep(double x) {
    x = std::clamp(x, 0.0, 1.0);
    return x * x * (3 - 2 * x);
}

QColor mix(const QColor& a, const QColor& b, double t) {
    t = std::clamp(t, 0.0, 1.0);
    return QColor::fromRgbF(static_cast<float>(a.redF() + (b.redF() - a.redF()) * t),
                            static_cast<float>(a.greenF() + (b.greenF() - a.greenF()) * t),
                            static_cast<float>(a.blueF() + (b.blueF() - a.blueF()) * t));
}

double strokeDuration(double length) {
    return std::max(kMinStroke, length / kPenSpeed + kRamp);
}

// Draws a stroke up to arc length `upTo`, in pixels, with round ends; a tapered stroke thins over its last
// part.
void drawStroke(QPainter& p, const Stroke& stroke, double upTo, const QColor& colour,
                double widthScale = 1.0) {
    const Polyline& line = stroke.centreLine;
    const double width = kStrokeWidth * kUnit * widthScale;
    const double taperFrom = std::min(stroke.taperFrom, line.length());
    const double bodyEnd = std::min(upTo, taperFrom);

    QPen pen(colour, width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    p.setPen(pen);
    p.setBrush(Qt::NoBrush);
    const std::vector<QPointF> body = line.prefix(bodyEnd);
    QPainterPath path(toFrame(body.front()));
    for (std::size_t i = 1; i < body.size(); ++i)
        path.lineTo(toFrame(body[i]));
    if (body.size() == 2 && body[0] == body[1])
        path.lineTo(toFrame(body[1]) + QPointF(0.01, 0)); // a zero-length stroke still shows the pen's dot
    p.drawPath(path);

    if (upTo <= taperFrom)
        return;
    // The sweep: short segments whose width shrinks with the distance travelled into the taper.
    constexpr double kStep = 0.5;
    for (double s = taperFrom; s < upTo; s += kStep) {
        const double e = std::min(s + kStep, upTo);
        const double f = (e - taperFrom) / (line.length() - taperFrom);
        pen.setWidthF(width * (1 - (1 - kTaperEndWidth) * f * f));
        p.setPen(pen);
        p.drawLine(toFrame(line.pointAt(s)), toFrame(line.pointAt(e)));
    }
}

} // namespace

Animation::Animation(std::vector<Stroke> strokes, std::vector<std::vector<Stroke>> digits)
    : m_strokes(std::move(strokes)), m_digits(std::move(digits)) {
    if (m_strokes.empty() || m_strokes.size() > 9)
        throw std::invalid_argument("A character needs one to nine strokes.");
    if (m_digits.size() < m_strokes.size() + 1)
        throw std::invalid_argument("The stroke numbers need the digits up to the number of strokes.");

    double t = kLeadIn;
    for (const Stroke& s : m_strokes) {
        const double d = strokeDuration(s.centreLine.length());
        m_timing.push_back({t - kDotLead, t, t + d});
        t += d + kGap;
    }
    const double drawn = m_timing.back().end;
    m_duration = std::min(kMaxLength, std::max(kTargetLength, drawn + kMinHold));
    placeNumbers();
}

void Animation::placeNumbers() {
    // Each number rests beside its stroke's start: behind the pen's first direction if that spot is free of
    // ink and of earlier numbers, otherwise at the free spot closest to it in angle, then in distance.
    const double halfWidth = kStrokeWidth / 2;
    constexpr double kClearance = 1.2; // units of paper between a number and any ink or other number
    const double nearest = halfWidth + kDotRadius + kClearance;
    struct Candidate {
        double score, angle, dist;
    };
    std::vector<Candidate> candidates;
    for (double dist = nearest; dist <= 16; dist += 0.6) {
        for (int k = 0; k < 72; ++k) {
            const double turn = ((k + 1) / 2) * (std::numbers::pi / 36);
            candidates.push_back({turn + 0.25 * (dist - nearest), (k % 2 ? 1 : -1) * turn, dist});
        }
    }
    std::stable_sort(candidates.begin(), candidates.end(),
                     [](const Candidate& a, const Candidate& b) { return a.score < b.score; });

    for (const Stroke& stroke : m_strokes) {
        const QPointF start = stroke.centreLine.start();
        const QPointF behind = -stroke.centreLine.tangentAt(0.5);
        const double behindAngle = std::atan2(behind.y(), behind.x());
        auto isFree = [&](QPointF c) {
            const double margin = kDotRadius + 1;
            if (c.x() < margin || c.y() < margin || c.x() > 109 - margin || c.y() > 109 - margin)
                return false;
            for (const QPointF& placed : m_numberAt)
                if (std::hypot(c.x() - placed.x(), c.y() - placed.y()) < 2 * kDotRadius + kClearance)
                    return false;
            for (const Stroke& other : m_strokes)
                if (other.centreLine.distanceTo(c) < halfWidth + kDotRadius + kClearance)
                    return false;
            return true;
        };
        QPointF chosen = start + behind * nearest; // if nothing is free, at least keep it next to the start
        for (const Candidate& cand : candidates) {
            const double angle = behindAngle + cand.angle;
            const QPointF c = start + QPointF(std::cos(angle), std::sin(angle)) * cand.dist;
            if (isFree(c)) {
                chosen = c;
                break;
            }
        }
        m_numberAt.push_back(chosen);
    }
}

std::vector<std::pair<double, double>> Animation::strokeTimes() const {
    std::vector<std::pair<double, double>> times;
    for (const Timing& t : m_timing)
        times.emplace_back(t.start, t.end);
    return times;
}

double Animation::penDistance(std::size_t i, double seconds) const {
    // Trapezoidal speed: ramps up over kRamp, steady, ramps down over kRamp; covers the length exactly.
    const double length = m_strokes[i].centreLine.length();
    const double total = m_timing[i].end - m_timing[i].start;
    const double ramp = std::min(kRamp, total / 2);
    const double peak = length / (total - ramp);
    const double t = std::clamp(seconds - m_timing[i].start, 0.0, total);
    if (t < ramp)
        return peak * t * t / (2 * ramp);
    if (t > total - ramp) {
        const double r = total - t;
        return length - peak * r * r / (2 * ramp);
    }
    return peak * (t - ramp / 2);
}

QImage Animation::frameAt(double seconds) const {
    QImage image(kFrameWidth, kFrameHeight, QImage::Format_RGB32);
    image.fill(kPaper);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);

    // The writing box with its dashed cross.
    const QRectF box(kBoxLeft, kBoxTop, kBoxSize, kBoxSize);
    p.setPen(QPen(kGuide, 4));
    p.drawRect(box.adjusted(2, 2, -2, -2));
    QPen dashed(kGuide, 3, Qt::CustomDashLine, Qt::FlatCap);
    dashed.setDashPattern({5, 4});
    p.setPen(dashed);
    p.drawLine(QPointF(box.center().x(), box.top() + 4), QPointF(box.center().x(), box.bottom() - 4));
    p.drawLine(QPointF(box.left() + 4, box.center().y()), QPointF(box.right() - 4, box.center().y()));

    // The goal, whole and pale, from the first frame on.
    for (const Stroke& s : m_strokes)
        drawStroke(p, s, s.centreLine.length(), kPale);

    for (std::size_t i = 0; i < m_strokes.size(); ++i) {
        const Timing& tm = m_timing[i];
        if (seconds < tm.start)
            continue;
        const double length = m_strokes[i].centreLine.length();
        if (seconds >= tm.end) {
            drawStroke(p, m_strokes[i], length, mix(kActive, kInk, (seconds - tm.end) / kInkFade));
            continue;
        }
        const double s = penDistance(i, seconds);
        drawStroke(p, m_strokes[i], s, kActive);
        // The pen tip: a white disc ringed in the stroke colour at the leading edge.
        const QPointF tip = toFrame(m_strokes[i].centreLine.pointAt(s));
        const double r = kStrokeWidth * kUnit * 0.42;
        p.setPen(QPen(kActive, kStrokeWidth * kUnit * 0.18));
        p.setBrush(kWhite);
        p.drawEllipse(tip, r, r);
    }

    // Numbers on top of everything.
    for (std::size_t i = 0; i < m_strokes.size(); ++i) {
        const Timing& tm = m_timing[i];
        if (seconds < tm.dotAppears)
            continue;
        const QPointF start = m_strokes[i].centreLine.start();
        const double slide = smoothstep((seconds - tm.start) / kDotSlide);
        const QPointF centre = toFrame(start + (m_numberAt[i] - start) * slide);
        const double popT = (seconds - tm.dotAppears) / kDotPop;
        const double pop =
            popT >= 1 ? 1.0 : std::sin(std::clamp(popT, 0.0, 1.0) * std::numbers::pi * 0.6) / 0.951;
        const double radius = kDotRadius * kUnit * pop;
        if (radius < 0.5)
            continue;
        const bool done = seconds >= tm.end;
        p.setPen(Qt::NoPen);
        p.setBrush(done ? mix(kActive, kDone, (seconds - tm.end) / kInkFade) : kActive);
        p.drawEllipse(centre, radius, radius);

        // The number, written with the digit's own strokes in white.
        const std::vector<Stroke>& digit = m_digits[i + 1];
        QPointF low = digit.front().centreLine.start(), high = low;
        for (const Stroke& ds : digit)
            for (const QPointF& pt : ds.centreLine.points()) {
                low = QPointF(std::min(low.x(), pt.x()), std::min(low.y(), pt.y()));
                high = QPointF(std::max(high.x(), pt.x()), std::max(high.y(), pt.y()));
            }
        const QRectF bounds(low, high);
        const double scale = radius * 1.15 / bounds.height();
        QTransform map;
        map.translate(centre.x(), centre.y());
        map.scale(scale, scale);
        map.translate(-bounds.center().x(), -bounds.center().y());
        p.setPen(QPen(kWhite, radius * 0.2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        p.setBrush(Qt::NoBrush);
        for (const Stroke& ds : digit) {
            const std::vector<QPointF>& pts = ds.centreLine.points();
            QPainterPath path(map.map(pts.front()));
            for (std::size_t k = 1; k < pts.size(); ++k)
                path.lineTo(map.map(pts[k]));
            p.drawPath(path);
        }
    }
    p.end();
    return image;
}

} // namespace clipgen
