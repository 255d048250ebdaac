/*
 * Renders a character being written, moment by moment, and measures in panel pixels how far the
 * ink strays from bands worked out separately from the strokes' cross-sections. measureFrames
 * builds one Reach per stroke, steps the timeline, and draws Masks whose styles colour just the
 * part under test; comparing the two pixel by pixel gives the worst figures and where they
 * occurred. The finished frame is compared with the glyph itself. measureNumbers needs no
 * rendering: it works on the geometry in box units and scales its results to pixels.
 */
#include "support/FrameFaults.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

#include <QImage>
#include <QPainter>

#include "strokes/NumberPlacement.h"
#include "strokes/Renderer.h"
#include "strokes/Timeline.h"

namespace framefaults {

namespace {

// Arc lengths and pen positions stay in box units throughout; multiply by this before comparing
// them with pixel distances.
constexpr double kScale = kPanelBox / strokes::kBoxSize; // pixels per box unit at panel size
// Infinity exceeds any pen position, so a pixel outside the band never counts as behind the pen,
// and any real arc length replaces it in a minimum.
constexpr float kNever = std::numeric_limits<float>::infinity();
constexpr int kFramesPerSecond = 30;
const QRectF kTarget(0, 0, kPanelBox, kPanelBox);

double dot(QPointF a, QPointF b) {
    return QPointF::dotProduct(a, b);
}

// For every pixel of the box, the arc length at which stroke k's pen reaches it (kNever: outside the band).
// A pixel between two cross-sections is reached in proportion along the line joining their centres; the
// disc of a section's half-width behind it (the round start, the outside of a turn) is reached at that
// section, and the round end once the stroke is done.
class Reach {
public:
    // Fills the map in two passes, the areas between sections and then the discs. The order
    // doesn't matter, since forPixelsIn keeps the smallest arc length offered for a pixel.
    Reach(const strokes::Character& c, int k)
        : m_arc(static_cast<std::size_t>(kPanelBox * kPanelBox), kNever) {
        const std::vector<strokes::Section>& s = c.sections(k);
        // Positions and half-widths are in pixels here, but arc stays in box units so that at()
        // can be compared with Moment::drawn.
        struct Px {
            double arc;
            QPointF centre, tangent, left, right;
            double half;
        };
        std::vector<Px> px;
        for (const strokes::Section& section : s) {
            const QPointF centre = section.centre * kScale;
            const QPointF normal(-section.tangent.y(), section.tangent.x());
            const double half = section.half * kScale;
            px.push_back(
                {section.arc, centre, section.tangent, centre + normal * half, centre - normal * half, half});
        }
        for (std::size_t i = 0; i + 1 < px.size(); ++i) {
            const Px &a = px[i], &b = px[i + 1];
            // Every in-between cross-section joins points on the two long sides, so the bounds of
            // these four corners hold the whole swept area.
            const QPointF quad[4] = {a.left, b.left, b.right, a.right};
            forPixelsIn(boundsOf(quad, 4), [&](QPointF p) {
                const double t = crossingAt(a, b, p);
                // With arcs 10 and 14 at the two sections, a pixel at t = 0.25 is reached at 11.
                return t < 0 ? kNever : static_cast<float>(a.arc + t * (b.arc - a.arc));
            });
        }
        for (std::size_t i = 0; i < px.size(); ++i) {
            const Px& a = px[i];
            const bool end = i + 1 == px.size();
            const QRectF disc(a.centre - QPointF(a.half, a.half), QSizeF(2 * a.half, 2 * a.half));
            forPixelsIn(disc, [&](QPointF p) {
                const QPointF d = p - a.centre;
                // The front half of a disc is left out except at the last section. Otherwise
                // pixels ahead of a section would be marked as reached when the pen is still short
                // of them.
                if (dot(d, d) > a.half * a.half || (!end && dot(d, a.tangent) > 0))
                    return kNever;
                return static_cast<float>(a.arc);
            });
        }
    }

    float at(int x, int y) const {
        // Callers probe neighbours and wide surroundings without checking bounds, so positions off
        // the panel have to answer as outside the band.
        if (x < 0 || y < 0 || x >= kPanelBox || y >= kPanelBox)
            return kNever;
        return m_arc[static_cast<std::size_t>(y * kPanelBox + x)];
    }
    bool inBand(int x, int y) const { return at(x, y) != kNever; }

private:
    static QRectF boundsOf(const QPointF* points, int n) {
        double left = points[0].x(), right = left, top = points[0].y(), bottom = top;
        for (int i = 1; i < n; ++i) {
            left = std::min(left, points[i].x());
            right = std::max(right, points[i].x());
            top = std::min(top, points[i].y());
            bottom = std::max(bottom, points[i].y());
        }
        return QRectF(QPointF(left, top), QPointF(right, bottom));
    }
    static double cross(QPointF a, QPointF b) { return a.x() * b.y() - a.y() * b.x(); }
    // The smallest t in 0..1 for which p lies on the line from a's left end to a's right end moved a
    // fraction t of the way to b's (the line the pen cuts the band along between two sections), or -1.
    template <typename Px> static double crossingAt(const Px& a, const Px& b, QPointF p) {
        // Requiring p to lie on the moving line gives c0 + c1 t + c2 t^2 = 0. For left ends (0, 0)
        // and (4, 0), right ends (0, 10) and (4, 10) and p = (1, 5), c0 = -10, c1 = 40 and c2 = 0,
        // so t = 0.25.
        const QPointF e = p - a.left, along = b.left - a.left, across = a.right - a.left;
        const QPointF turn = (b.right - b.left) - across;
        // cross(across + turn t, e - along t) = 0
        const double c0 = cross(across, e), c1 = cross(turn, e) - cross(across, along),
                     c2 = -cross(turn, along);
        double roots[2];
        int n = 0;
        // Parallel sections of equal width make the quadratic term vanish, and dividing by it
        // would fail. If the linear term vanishes too, there is no root and the result is -1.
        if (std::abs(c2) < 1e-9) {
            if (std::abs(c1) > 1e-12)
                roots[n++] = -c0 / c1;
        } else {
            const double disc = c1 * c1 - 4 * c2 * c0;
            if (disc >= 0) {
                roots[n++] = (-c1 - std::sqrt(disc)) / (2 * c2);
                roots[n++] = (-c1 + std::sqrt(disc)) / (2 * c2);
            }
        }
        double best = -1;
        for (int i = 0; i < n; ++i) {
            const double t = roots[i];
            // The small tolerance keeps pixels lying exactly on a section from being lost to
            // rounding; the clamp below brings t back into range.
            if (t < -1e-9 || t > 1 + 1e-9)
                continue;
            const QPointF from = a.left + along * t, to = a.right + (b.right - a.right) * t;
            const QPointF line = to - from;
            const double length2 = dot(line, line);
            // The roots describe an endless line, so u checks that p falls between its two ends. A
            // line of zero length gets -1 and is rejected.
            const double u = length2 > 0 ? dot(p - from, line) / length2 : -1;
            if (u >= 0 && u <= 1 && (best < 0 || t < best))
                best = std::clamp(t, 0.0, 1.0);
        }
        return best;
    }
    // Offers arcOf the centre of each pixel in r, widened by a pixel and clipped to the panel; a
    // rectangle wholly outside leaves an empty loop. Keeping the minimum means that where a stroke
    // crosses itself, the first pass of the pen counts.
    template <typename ArcOf> void forPixelsIn(const QRectF& r, ArcOf arcOf) {
        const int x0 = std::max(0, static_cast<int>(std::floor(r.left() - 1)));
        const int y0 = std::max(0, static_cast<int>(std::floor(r.top() - 1)));
        const int x1 = std::min(kPanelBox - 1, static_cast<int>(std::ceil(r.right() + 1)));
        const int y1 = std::min(kPanelBox - 1, static_cast<int>(std::ceil(r.bottom() + 1)));
        for (int y = y0; y <= y1; ++y)
            for (int x = x0; x <= x1; ++x) {
                float& kept = m_arc[static_cast<std::size_t>(y * kPanelBox + x)];
                kept = std::min(kept, arcOf(QPointF(x + 0.5, y + 0.5)));
            }
    }
    std::vector<float> m_arc;
};

// The renderer's picture of a moment, with only what `style` colours; a pixel counts when at least half
// covered.
class Mask {
public:
    // On a black canvas, whatever the style leaves transparent stays black, so at() sees just the
    // ink chosen by the caller.
    Mask(const strokes::Character& c, const strokes::Moment& m, const strokes::Style& style)
        : m_image(kPanelBox, kPanelBox, QImage::Format_RGB32) {
        m_image.fill(Qt::black);
        QPainter p(&m_image);
        strokes::drawCharacter(p, kTarget, c, m, style);
    }
    explicit Mask(const QPainterPath& glyph) : m_image(kPanelBox, kPanelBox, QImage::Format_RGB32) {
        m_image.fill(Qt::black);
        QPainter p(&m_image);
        p.setRenderHint(QPainter::Antialiasing);
        p.setTransform(strokes::boxToTarget(kTarget));
        p.fillPath(glyph, Qt::white);
    }
    // Unlike Reach::at this has no bounds check: x and y must lie on the panel.
    QRgb pixel(int x, int y) const { return reinterpret_cast<const QRgb*>(m_image.constScanLine(y))[x]; }
    bool at(int x, int y) const { return qRed(pixel(x, y)) >= 128; }

private:
    QImage m_image;
};

// How far (px) the pixel is from the nearest pixel that `allowed` admits, looked for up to 30 px away.
template <typename Allowed> double distanceTo(int x, int y, Allowed allowed) {
    // Also the answer when nothing is found, so figures taken from here stop at 30. A nearest
    // admitted pixel 3 across and 4 down gives 5. `allowed` is also called with positions off the
    // panel.
    constexpr int kReach = 30;
    double best = kReach;
    for (int dy = -kReach; dy <= kReach; ++dy)
        for (int dx = -kReach; dx <= kReach; ++dx) {
            const double d = std::hypot(dx, dy);
            if (d < best && allowed(x + dx, y + dy))
                best = d;
        }
    return best;
}

// The band's half-width at arc length `at`, from the nearest sections.
double halfAt(const std::vector<strokes::Section>& s, double at) {
    // With half-widths 4 at arc 10 and 6 at arc 20, arc 15 gives 5. Positions beyond either end
    // take that end's half-width, and s must not be empty.
    for (std::size_t i = 0; i + 1 < s.size(); ++i)
        if (at <= s[i + 1].arc) {
            const double span = s[i + 1].arc - s[i].arc;
            const double f = span > 0 ? std::clamp((at - s[i].arc) / span, 0.0, 1.0) : 0.0;
            return s[i].half + (s[i + 1].half - s[i].half) * f;
        }
    return s.back().half;
}

// Starting point for the measuring styles, with everything switched off; callers turn on what they
// want to see. The style keeps a pointer to digits, which must outlive it.
strokes::Style nothing(const strokes::StrokeLibrary& digits) {
    strokes::Style s;
    s.writingBox = false;
    s.paleGlyph = false;
    s.numbers = false;
    s.penTip = false;
    s.ink = Qt::transparent;
    s.highlight = Qt::transparent;
    s.digits = &digits;
    return s;
}

QString where(int k, double drawn, double length) {
    // Strokes are counted from 1 in reports, and a stroke of no length reads as 100 % instead of
    // dividing by zero.
    return QString("stroke %1 at %2 %").arg(k + 1).arg(length > 0 ? qRound(100 * drawn / length) : 100);
}

double luminance(const QColor& c) {
    // Undoes the sRGB curve first, because the weights below apply to linear light. White comes to
    // 1 and black to 0.
    auto channel = [](double v) { return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); };
    return 0.2126 * channel(c.redF()) + 0.7152 * channel(c.greenF()) + 0.0722 * channel(c.blueF());
}

} // namespace

FrameFigures measureFrames(const strokes::Character& c, const strokes::StrokeLibrary& digits) {
    FrameFigures out;
    const int count = c.strokeCount();
    // The bands don't depend on the moment, so they are worked out once and reused for all frames.
    std::vector<Reach> reach;
    for (int k = 0; k < count; ++k)
        reach.emplace_back(c, k);

    strokes::Style current = nothing(digits);
    current.highlight = Qt::white;
    strokes::Style done = nothing(digits);
    done.ink = Qt::white;
    strokes::Style tipOn = nothing(digits);
    tipOn.highlight = QColor(255, 0, 0);
    tipOn.penTipFill = QColor(0, 255, 0);
    tipOn.penTip = true;
    // These two styles differ in nothing but the tip, so the pixels that differ between their
    // pictures are the ones the tip changes.
    strokes::Style tipOff = tipOn;
    tipOff.penTip = false;

    const strokes::Timeline timeline(c);
    // A duration of 2.5 s gives slots 0 to 74. The end itself is not among them; strokes::finished
    // supplies that picture after the loop.
    const auto slotCount = static_cast<int>(std::lround(timeline.duration() * kFramesPerSecond));
    strokes::Moment previous;
    // No count of finished strokes is -1, so the first slot is never taken for a repeat.
    previous.finished = -1;
    for (int slot = 0; slot < slotCount; ++slot) {
        const strokes::Moment m = timeline.at(static_cast<double>(slot) / kFramesPerSecond);
        // While nothing moves, successive slots show the same picture; skipping them saves
        // rendering and keeps out.frames a count of distinct pictures.
        if (m.finished == previous.finished && m.drawn == previous.drawn && m.penDown == previous.penDown)
            continue;
        previous = m;
        ++out.frames;
        if (m.finished >= count)
            continue; // the finished character is measured against the glyph below
        const int k = m.finished;
        const double length = c.stroke(k).length();

        if (m.finished > 0) {
            const Mask ink(c, m, done);
            // Ink may lie in the band of any finished stroke, since where strokes cross or join,
            // one covers the edge of another.
            auto inFinishedBand = [&](int x, int y) {
                for (int j = 0; j < m.finished; ++j)
                    if (reach[static_cast<std::size_t>(j)].inBand(x, y))
                        return true;
                return false;
            };
            for (int y = 0; y < kPanelBox; ++y)
                for (int x = 0; x < kPanelBox; ++x)
                    if (ink.at(x, y) && !inFinishedBand(x, y)) {
                        const double d = distanceTo(x, y, inFinishedBand);
                        if (d > out.knob) {
                            out.knob = d;
                            // Names the stroke finished last, at 100 %, though the stray pixel may
                            // belong to an earlier one; the coordinates tell which.
                            out.knobAt = where(k - 1, 1, 1) + QString(" done, (%1, %2)").arg(x).arg(y);
                        }
                    }
        }

        if (m.penDown || m.drawn > 0) {
            const Mask shown(c, m, current);
            const Reach& r = reach[static_cast<std::size_t>(k)];
            // Behind the pen, with a pixel's grace for the antialiased edge.
            auto behind = [&](int u, int v) { return r.at(u, v) <= m.drawn + 1 / kScale; };
            for (int y = 0; y < kPanelBox; ++y)
                for (int x = 0; x < kPanelBox; ++x) {
                    // A pixel is let off if it or one of its four direct neighbours is behind the
                    // pen, so a soft edge is not reported as a tooth.
                    if (!shown.at(x, y) || behind(x, y) || behind(x - 1, y) || behind(x + 1, y) ||
                        behind(x, y - 1) || behind(x, y + 1))
                        continue;
                    const float arc = r.at(x, y);
                    // Ink inside the band but ahead of the pen is measured along the path; ink
                    // outside it, in a straight line to the nearest band pixel. Only the second is
                    // capped by distanceTo.
                    const double d = arc == kNever
                                         ? distanceTo(x, y, [&](int u, int v) { return r.inBand(u, v); })
                                         : (arc - m.drawn) * kScale;
                    if (d > out.tooth) {
                        out.tooth = d;
                        out.toothAt = where(k, m.drawn, length) + QString(", (%1, %2)").arg(x).arg(y);
                    }
                    // Kept apart from tooth: the deepest pixel may come from another place or
                    // frame than the one toothAt names.
                    out.toothDepth = std::max(out.toothDepth, distanceTo(x, y, behind));
                }
        }

        const strokes::EndKind end = c.stroke(k).endKind();
        if (m.penDown && end != strokes::EndKind::Stop && m.drawn >= 0.9 * length) {
            const Mask on(c, m, tipOn), off(c, m, tipOff);
            const QPointF pen = c.stroke(k).pointAt(m.drawn) * kScale;
            const QPointF t = c.stroke(k).tangentAt(m.drawn);
            const QPointF normal(-t.y(), t.x());
            // Starts inverted, so that if the tip changes no pixel, high stays below low and the
            // frame is passed over.
            double low = 1e9, high = -1e9;
            for (int y = 0; y < kPanelBox; ++y)
                for (int x = 0; x < kPanelBox; ++x)
                    if (on.pixel(x, y) != off.pixel(x, y)) {
                        // Projecting onto the normal measures the tip's width across the pen's
                        // heading, whatever its length along it.
                        const double across = dot(QPointF(x + 0.5, y + 0.5) - pen, normal);
                        low = std::min(low, across);
                        high = std::max(high, across);
                    }
            if (high >= low) {
                // The extra 1 turns a span between pixel centres into a width: centres from -4.5
                // to 4.5 cover 10 pixels. Over a band of half-width 4.5 that leaves an excess of
                // 1.
                const double excess = (high - low + 1) - 2 * halfAt(c.sections(k), m.drawn) * kScale;
                if (excess > out.tipExcess) {
                    out.tipExcess = excess;
                    out.tipAt = where(k, m.drawn, length);
                }
            }
        }
    }

    const Mask finishedInk(c, strokes::finished(c), done);
    const Mask glyph(c.glyph());
    int both = 0, either = 0;
    for (int y = 0; y < kPanelBox; ++y)
        for (int x = 0; x < kPanelBox; ++x) {
            // Counts the overlap and the union: 900 shared pixels out of 1000 inked in either give
            // 0.9.
            both += finishedInk.at(x, y) && glyph.at(x, y);
            either += finishedInk.at(x, y) || glyph.at(x, y);
        }
    out.lastIou = either > 0 ? static_cast<double>(both) / either : 0;
    return out;
}

NumberFigures measureNumbers(const strokes::Character& c) {
    NumberFigures out;
    const QList<QPolygonF> outline = c.glyph().toSubpathPolygons();
    // Signed distance from p to the glyph's outline in box units, negative inside the ink. Curves
    // are flattened to polygons first, so straight segments suffice.
    auto toInk = [&](QPointF p) {
        double best = 1e9;
        for (const QPolygonF& poly : outline)
            for (qsizetype i = 0; i + 1 < poly.size(); ++i)
                best = std::min(best, strokes::distanceToSegment(p, poly[i], poly[i + 1]));
        return c.glyph().contains(p) ? -best : best;
    };
    const double r = strokes::kNumberRadius;
    for (int k = 0; k < c.strokeCount(); ++k) {
        const QPointF at = c.stroke(k).numberAt();
        const double own = strokes::distance(at, c.stroke(k).start());
        out.farthest = std::max(out.farthest, own * kScale);
        const QPointF heading = c.stroke(k).tangentAt(0);
        for (int j = 0; j < c.strokeCount(); ++j) {
            if (j == k)
                continue;
            // Two strokes from one point (５): each number behind its own pen's first heading.
            if (strokes::distance(c.stroke(j).start(), c.stroke(k).start()) < strokes::kSameStart) {
                // Being level with the start is not behind it, hence >= 0. The guard on worstLead
                // keeps this 0 from replacing a worse, negative lead already found.
                if (QPointF::dotProduct(at - c.stroke(k).start(), heading) >= 0 && out.worstLead > 0) {
                    out.worstLead = 0;
                    out.leadAt = QString("number %1, not behind its pen").arg(k + 1);
                }
                // With starts this close the distances to both are nearly equal, so the lead below
                // would say nothing.
                continue;
            }
            // A disc can be nearest its own start and still sit on the far side of another stroke.
            // The -1 marks that case and is not a measured distance.
            if (strokes::firstCrossing(c.stroke(k).start(), at, c.stroke(j)) > strokes::kStartClear) {
                out.worstLead = std::min(out.worstLead, -1.0);
                out.leadAt = QString("number %1, across stroke %2 from its start").arg(k + 1).arg(j + 1);
            }
            // A stroke that sets off on another's path: no disc is nearer a point than a line through it.
            const double other =
                c.stroke(j).distanceTo(c.stroke(k).start()) < strokes::kOnAnotherPath
                    ? strokes::distance(at, c.stroke(j).start())
                    : std::min(strokes::distance(at, c.stroke(j).start()), c.stroke(j).distanceTo(at));
            // Positive when the disc is nearer its own start: own 20 and other 50 give 30 box
            // units, then scaled to pixels.
            const double lead = (other - own) * kScale;
            if (lead < out.worstLead) {
                out.worstLead = lead;
                out.leadAt = QString("number %1, stroke %2").arg(k + 1).arg(j + 1);
            }
            // Looking at earlier strokes alone measures each pair of discs once. With r = 10,
            // centres 26 apart leave a gap of 6.
            if (j < k)
                out.discGap =
                    std::min(out.discGap, (strokes::distance(at, c.stroke(j).numberAt()) - 2 * r) * kScale);
        }
        // Taking off the radius measures from the disc's rim, so a disc whose centre is clear of
        // the ink can still come out negative.
        out.inkGap = std::min(out.inkGap, (toInk(at) - r) * kScale);
    }
    return out;
}

double contrast(const QColor& a, const QColor& b) {
    // Dividing the lighter by the darker makes the order of the arguments irrelevant, and the 0.05
    // keeps black from dividing by zero: white on black gives 1.05 / 0.05 = 21.
    const double la = luminance(a), lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

} // namespace framefaults
